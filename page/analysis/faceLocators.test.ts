import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  bestFaceFromDetections,
  bestFaceFromLandmarks,
  faceFromLandmarker,
  isEyeLineLevel,
  meshChin,
  meshEyeA,
  meshEyeB,
  meshForehead,
  type FaceDetection,
  type NormalizedPoint,
  widestWithOthers,
} from './faceLocators';

const mediapipe = vi.hoisted(() => ({
  forVisionTasks: vi.fn(),
  createLandmarker: vi.fn(),
  createDetector: vi.fn(),
}));

vi.mock('@mediapipe/tasks-vision', () => ({
  FaceLandmarker: { createFromOptions: mediapipe.createLandmarker },
  FaceDetector: { createFromOptions: mediapipe.createDetector },
}));
// The shared runtime has tests of its own; here each task gets the served files at once.
vi.mock('./visionRuntime', async (importOriginal) => ({
  ...(await importOriginal<typeof import('./visionRuntime')>()),
  createVisionTask: async <T>(create: (fileset: unknown) => Promise<T>) => create(await mediapipe.forVisionTasks()),
}));

type P = [number, number];

/** A 478-point mesh with only the four points the locator reads set. */
function mesh(eyeA: P, eyeB: P, chinY: number, foreheadY: number): NormalizedPoint[] {
  const points = Array.from({ length: 478 }, () => ({ x: 0.5, y: 0.5 }));
  points[meshEyeA] = { x: eyeA[0], y: eyeA[1] };
  points[meshEyeB] = { x: eyeB[0], y: eyeB[1] };
  points[meshChin] = { x: (eyeA[0] + eyeB[0]) / 2, y: chinY };
  points[meshForehead] = { x: (eyeA[0] + eyeB[0]) / 2, y: foreheadY };
  return points;
}

/** An upright face with eyes at y 0.5, centred at `cx`, eye distance `d` (normalized). */
const upright = (cx: number, d: number) => mesh([cx - d / 2, 0.5], [cx + d / 2, 0.5], 0.8, 0.25);

describe('isEyeLineLevel', () => {
  it.each([
    ['a flat line', true, { x: 0.25, y: 0.5 }, { x: 0.75, y: 0.5 }],
    ['a line flatter than the diagonal', true, { x: 0, y: 0 }, { x: 0.5, y: 0.375 }],
    ['a line exactly on the diagonal', false, { x: 0, y: 0 }, { x: 0.5, y: 0.5 }],
    ['a line steeper than the diagonal', false, { x: 0, y: 0 }, { x: 0.25, y: 0.5 }],
    ['a vertical line (a face on its side)', false, { x: 0.5, y: 0.25 }, { x: 0.5, y: 0.75 }],
    ['two eye points on one spot', false, { x: 0.5, y: 0.5 }, { x: 0.5, y: 0.5 }],
    ['eyes given right to left', true, { x: 0.75, y: 0.5 }, { x: 0.25, y: 0.625 }],
  ])('%s gives %s', (_name, expected, a, b) => {
    expect(isEyeLineLevel(a, b)).toBe(expected);
  });
});

describe('bestFaceFromLandmarks', () => {
  it('measures the face in the pixels of the image', () => {
    // 400 × 200: eyes at x 0.4 and 0.6 on y 0.4 → midpoint (200, 80), distance 80.
    const face = bestFaceFromLandmarks([mesh([0.4, 0.4], [0.6, 0.4], 0.8, 0.2)], 400, 200);
    expect(face).not.toBeNull();
    expect(face!.centerX).toBeCloseTo(200, 9);
    expect(face!.eyeLineY).toBeCloseTo(80, 9);
    expect(face!.width).toBeCloseTo(80, 9);
    // The mesh's chin at 160 is raised to the skin outline: 1.45 % of the 120 from forehead to chin.
    expect(face!.chinY).toBeCloseTo(160 - 1.74, 9);
    expect(face!.faceTopY).toBeCloseTo(40, 9);
  });

  it('measures a tilted eye distance along the line joining the eyes', () => {
    const face = bestFaceFromLandmarks([mesh([0.25, 0.5], [0.75, 0.625], 0.9, 0.25)], 400, 400);
    expect(face!.width).toBeCloseTo(Math.hypot(200, 50), 9);
    expect(face!.eyeLineY).toBeCloseTo(225, 9);
  });

  // Math.hypot gives the last bit otherwise on these, and not alike in every engine.
  it.each([
    [0.3773, 0.4044, 0.6314, 0.4081],
    [0.3564, 0.4048, 0.6865, 0.4046],
    [0.3648, 0.4002, 0.613, 0.4012],
  ])('measures the eye distance by correctly rounded arithmetic alone (%f, %f to %f, %f)', (ax, ay, bx, by) => {
    const face = bestFaceFromLandmarks([mesh([ax, ay], [bx, by], 0.9, 0.2)], 1000, 1000);
    const dx = (bx - ax) * 1000;
    const dy = (by - ay) * 1000;
    expect(face!.width).toBe(Math.sqrt(dx * dx + dy * dy));
  });

  it('judges levelness relative to each side, so a line steep in pixels passes on a tall image', () => {
    // On 100 × 400 the eye line rises 36 px over 10 px, yet 0.09 < 0.1 in normalized units.
    const face = bestFaceFromLandmarks([mesh([0.45, 0.5], [0.55, 0.59], 0.9, 0.3)], 100, 400);
    expect(face).not.toBeNull();
  });

  it.each([
    ['a chin exactly 0.3 eye distances below the eyes', true, mesh([0.25, 0.5], [0.75, 0.5], 0.65, 0.25)],
    ['a chin less than 0.3 eye distances below the eyes', false, mesh([0.25, 0.5], [0.75, 0.5], 0.649, 0.25)],
    ['a forehead exactly on the eye line', true, mesh([0.25, 0.5], [0.75, 0.5], 0.9, 0.5)],
    ['a forehead below the eye line', false, mesh([0.25, 0.5], [0.75, 0.5], 0.9, 0.51)],
    ['an upside-down mesh', false, mesh([0.25, 0.7], [0.75, 0.7], 0.2, 0.9)],
    ['an eye line steeper than the diagonal', false, mesh([0.4, 0.3], [0.5, 0.5], 0.9, 0.1)],
    ['a face lying on its side', false, mesh([0.5, 0.25], [0.5, 0.75], 0.5, 0.5)],
  ])('on a 1000 × 1000 image, %s: accepted %s', (_name, accepted, candidate) => {
    expect(bestFaceFromLandmarks([candidate], 1000, 1000) !== null).toBe(accepted);
  });

  it.each([
    ['the wider face wins over an earlier narrower one', [upright(0.25, 0.1), upright(0.75, 0.2)], 750],
    ['the wider face wins over a later narrower one', [upright(0.75, 0.2), upright(0.25, 0.1)], 750],
    ['the first face wins a tie', [upright(0.25, 0.125), upright(0.75, 0.125)], 250],
    ['a wider but tilted face is passed over', [upright(0.25, 0.1), mesh([0.6, 0.2], [0.9, 0.6], 0.9, 0.1)], 250],
    ['a wider but upside-down face is passed over', [mesh([0.5, 0.7], [0.9, 0.7], 0.2, 0.9), upright(0.25, 0.1)], 250],
  ])('%s', (_name, meshes, expectedCenterX) => {
    expect(bestFaceFromLandmarks(meshes, 1000, 1000)!.centerX).toBeCloseTo(expectedCenterX, 9);
  });

  it('gives none when no face is reported', () => {
    expect(bestFaceFromLandmarks([], 640, 480)).toBeNull();
  });
});

describe('faceFromLandmarker', () => {
  const matrix = (first: number) => ({ data: Array.from({ length: 16 }, (_, i) => first + i) });

  it('carries every mesh in the pixels of the image, the widest face chosen with its own matrix', () => {
    const narrow = upright(0.25, 0.1);
    const wide = upright(0.7, 0.2);
    const face = faceFromLandmarker({ faceLandmarks: [narrow, wide], facialTransformationMatrixes: [matrix(0), matrix(100)] }, 400, 200);
    expect(face?.centerX).toBeCloseTo(280, 9);
    expect(face?.mesh?.chosen).toBe(1);
    expect(face?.mesh?.transform).toEqual(matrix(100).data);
    expect(face?.mesh?.meshes).toHaveLength(2);
    expect(face?.mesh?.meshes[1][meshEyeA]).toEqual({ x: 0.6 * 400, y: 0.5 * 200 });
    expect(face?.mesh?.meshes[0][meshEyeB]).toEqual({ x: 0.3 * 400, y: 0.5 * 200 });
  });

  it('leaves the matrix out when the landmarker gave none, and gives no face without one', () => {
    expect(faceFromLandmarker({ faceLandmarks: [upright(0.5, 0.2)] }, 100, 100)?.mesh?.transform).toBeNull();
    expect(faceFromLandmarker({ faceLandmarks: [] }, 100, 100)).toBeNull();
  });
});

describe('bestFaceFromDetections', () => {
  const box = { originX: 350, originY: 100, width: 300, height: 200 };
  /** Eyes on y `eyeY`, x 0.4 and 0.6 (normalized) of a 1000 × 1000 image. */
  const detection = (eyeY: number, extra: Partial<FaceDetection> = {}): FaceDetection => ({
    boundingBox: box,
    keypoints: [
      { x: 0.4, y: eyeY },
      { x: 0.6, y: eyeY },
      { x: 0.5, y: 0.25 },
    ],
    ...extra,
  });

  it('takes the eyes from the first two keypoints and the face from the box', () => {
    const face = bestFaceFromDetections([detection(0.15)], 1000, 1000);
    expect(face!.centerX).toBeCloseTo(500, 9);
    expect(face!.eyeLineY).toBeCloseTo(150, 9);
    expect(face!.width).toBeCloseTo(200, 9);
    expect(face!.chinY).toBe(300);
    expect(face!.faceTopY).toBe(100);
  });

  it.each([
    ['eyes exactly at 55 % of the box height', true, detection(0.21)],
    ['eyes just below 55 % of the box height', false, detection(0.211)],
    ['no box', false, detection(0.15, { boundingBox: undefined })],
    ['a single keypoint', false, detection(0.15, { keypoints: [{ x: 0.4, y: 0.15 }] })],
    ['eyes steeper than the diagonal', false, detection(0.15, { keypoints: [{ x: 0.4, y: 0.1 }, { x: 0.45, y: 0.2 }] })],
  ])('%s: accepted %s', (_name, accepted, candidate) => {
    expect(bestFaceFromDetections([candidate], 1000, 1000) !== null).toBe(accepted);
  });

  it.each([
    ['the wider pair of eyes wins', [0.45, 0.55], [0.3, 0.7], 0.5],
    ['the first detection wins a tie', [0.3, 0.5], [0.5, 0.7], 0.4],
  ])('%s', (_name, [a1, b1], [a2, b2], expectedCenter) => {
    const first = detection(0.15, { keypoints: [{ x: a1, y: 0.15 }, { x: b1, y: 0.15 }] });
    const second = detection(0.15, { keypoints: [{ x: a2, y: 0.15 }, { x: b2, y: 0.15 }] });
    expect(bestFaceFromDetections([first, second], 1000, 1000)!.centerX).toBeCloseTo(expectedCenter * 1000, 9);
  });

  it('gives none when nothing is detected', () => {
    expect(bestFaceFromDetections([], 512, 512)).toBeNull();
  });
});

describe('face model set-up and the model-calling locators', () => {
  const image = { width: 1000, height: 1000 } as ImageBitmap;
  const fakeLandmarker = { detect: vi.fn(() => ({ faceLandmarks: [upright(0.5, 0.2)] })) };
  const fakeDetector = {
    detect: vi.fn(() => ({
      detections: [{ boundingBox: { originX: 300, originY: 300, width: 400, height: 400 }, keypoints: [{ x: 0.25, y: 0.4 }, { x: 0.75, y: 0.4 }] }],
    })),
  };

  beforeEach(() => {
    vi.resetModules();
    vi.stubGlobal('document', { createElement: vi.fn((tag: string) => ({ tag })) });
    mediapipe.forVisionTasks.mockReset().mockResolvedValue({ runtime: true });
    mediapipe.createLandmarker.mockReset().mockResolvedValue(fakeLandmarker);
    mediapipe.createDetector.mockReset().mockResolvedValue(fakeDetector);
  });

  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it('returns none from both locators before the models are set up', async () => {
    const locators = await import('./faceLocators');
    expect(locators.locateFaceByLandmarks(image)).toBeNull();
    expect(locators.locateFaceByDetector(image)).toBeNull();
  });

  it('creates both models from the runtime and the served files, each with its own canvas', async () => {
    const locators = await import('./faceLocators');
    await locators.loadFaceModels();
    expect(mediapipe.createLandmarker).toHaveBeenCalledWith(
      { runtime: true },
      {
        baseOptions: { modelAssetPath: '/mediapipe/face_landmarker.task', delegate: 'CPU' },
        canvas: { tag: 'canvas' },
        runningMode: 'IMAGE',
        numFaces: 4,
        outputFacialTransformationMatrixes: true,
        minFaceDetectionConfidence: 0.3,
        minFacePresenceConfidence: 0.3,
      },
    );
    expect(mediapipe.createDetector).toHaveBeenCalledWith(
      { runtime: true },
      {
        baseOptions: { modelAssetPath: '/mediapipe/blaze_face_short_range.tflite', delegate: 'CPU' },
        canvas: { tag: 'canvas' },
        runningMode: 'IMAGE',
        minDetectionConfidence: 0.3,
      },
    );
    const landmarkerCanvas = mediapipe.createLandmarker.mock.calls[0][1].canvas;
    expect(mediapipe.createDetector.mock.calls[0][1].canvas).not.toBe(landmarkerCanvas);
  });

  it.each([
    { name: 'both models', landmarkerFails: false, detectorFails: false, byLandmarks: true, byDetector: true },
    { name: 'the landmarker alone', landmarkerFails: false, detectorFails: true, byLandmarks: true, byDetector: false },
    { name: 'neither model', landmarkerFails: true, detectorFails: false, byLandmarks: false, byDetector: false },
  ])('with $name, locates faces only by the models present', async ({ landmarkerFails, detectorFails, byLandmarks, byDetector }) => {
    const failure = new Error('model file missing');
    if (landmarkerFails) mediapipe.createLandmarker.mockRejectedValue(failure);
    if (detectorFails) mediapipe.createDetector.mockRejectedValue(failure);
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const locators = await import('./faceLocators');

    const loading = locators.loadFaceModels();
    if (landmarkerFails) await expect(loading).rejects.toBe(failure);
    else await expect(loading).resolves.toBeUndefined();

    expect(mediapipe.createDetector).toHaveBeenCalledTimes(landmarkerFails ? 0 : 1);
    if (detectorFails) expect(logged).toHaveBeenCalledWith('fallback face detector unavailable', failure);
    else expect(logged).not.toHaveBeenCalled();

    expect(locators.locateFaceByLandmarks(image) !== null).toBe(byLandmarks);
    expect(locators.locateFaceByDetector(image) !== null).toBe(byDetector);
  });

  it('reads the face in the pixels of the image it was given', async () => {
    const locators = await import('./faceLocators');
    await locators.loadFaceModels();
    const face = locators.locateFaceByDetector({ width: 500, height: 250 } as ImageBitmap);
    expect(face).toEqual({ centerX: 250, eyeLineY: 100, chinY: 700, faceTopY: 300, width: 250, tiltDegrees: 0, otherFaces: 0, otherFaceShare: 0 });
    expect(fakeDetector.detect).toHaveBeenLastCalledWith({ width: 500, height: 250 });
  });

  it('lets an error raised by a model reach the caller', async () => {
    const locators = await import('./faceLocators');
    await locators.loadFaceModels();
    fakeLandmarker.detect.mockImplementationOnce(() => {
      throw new Error('graph failed');
    });
    expect(() => locators.locateFaceByLandmarks(image)).toThrow('graph failed');
  });
});

describe('the widest face and the others', () => {
  const face = (centerX: number, width: number) => ({ centerX, eyeLineY: 100, chinY: 200, faceTopY: 50, width });

  it.each([
    ['one face', [face(100, 50)], 0, 0],
    ['the same face found twice', [face(100, 50), face(120, 56)], 0, 0],
    ['a second face of 60 % the size', [face(100, 50), face(400, 30)], 1, 0.6],
    ['a face in the background, smaller', [face(100, 50), face(400, 29)], 0, 0.58],
    ['a second face found twice, and a third', [face(100, 50), face(400, 40), face(410, 42), face(700, 45)], 2, 0.9],
  ])('counts %s, and measures the next widest', (_case, faces, others, share) => {
    const widest = widestWithOthers(faces);
    expect(widest).toMatchObject({ width: Math.max(...faces.map((f) => f.width)), otherFaces: others });
    expect(widest?.otherFaceShare).toBeCloseTo(share, 9);
  });

  it('reads the tilt of the eye line either way round', () => {
    const mesh = (ax: number, ay: number, bx: number, by: number) => {
      const points = Array.from({ length: 478 }, () => ({ x: 0.5, y: 0.5 }));
      points[33] = { x: ax, y: ay };
      points[263] = { x: bx, y: by };
      points[152] = { x: 0.5, y: 0.9 };
      points[10] = { x: 0.5, y: 0.1 };
      return points;
    };
    const tilt = (points: { x: number; y: number }[]) => bestFaceFromLandmarks([points], 1000, 1000)?.tiltDegrees ?? NaN;
    expect(tilt(mesh(0.4, 0.4, 0.6, 0.4))).toBeCloseTo(0);
    expect(tilt(mesh(0.4, 0.4, 0.6, 0.4 + 0.2 * Math.tan(Math.PI / 18)))).toBeCloseTo(10);
    expect(tilt(mesh(0.6, 0.4, 0.4, 0.4 + 0.2 * Math.tan(Math.PI / 18)))).toBeCloseTo(-10);
  });
});
