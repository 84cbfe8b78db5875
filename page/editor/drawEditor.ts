// Paints the crop view: the photo, the dimming outside the crop, its outline and corner handles.
import type { CropRect } from '../crop/cropRect';
import { cropCorners } from '../crop/turnedCrop';
import { backingStoreSize, type ViewFit } from './cropGeometry';

const dimming = 'rgba(0, 0, 0, 0.55)';
const accent = '#4da3ff';
const outlineWidth = 2;
const handleSize = 10;

/** The parts of a canvas the drawing uses, so that it can run against a stand-in. */
export interface EditorSurface {
  width: number;
  height: number;
  getContext(kind: '2d'): CanvasRenderingContext2D | null;
}

export interface EditorPicture {
  /** The picture is drawn stretched to the photo's own size, in which the crop is measured. */
  image: { picture: CanvasImageSource; width: number; height: number };
  crop: CropRect;
  fit: ViewFit;
  stageWidth: number;
  stageHeight: number;
  /** The display's device-pixel ratio; a missing or zero one counts as 1. */
  pixelRatio: number | undefined;
}

/** Redraws the whole surface; dimensions are assigned only when they change, since that clears it. */
export function drawEditor(surface: EditorSurface, picture: EditorPicture): void {
  const { image, crop, fit, stageWidth, stageHeight } = picture;
  const ratio = picture.pixelRatio || 1;
  const size = backingStoreSize(stageWidth, stageHeight, ratio);
  if (surface.width !== size.width) surface.width = size.width;
  if (surface.height !== size.height) surface.height = size.height;

  const context = surface.getContext('2d');
  if (!context || fit.scale === 0) return;

  context.setTransform(ratio, 0, 0, ratio, 0, 0);
  context.clearRect(0, 0, stageWidth, stageHeight);
  const photoWidth = image.width * fit.scale;
  const photoHeight = image.height * fit.scale;
  context.drawImage(image.picture, fit.offsetX, fit.offsetY, photoWidth, photoHeight);

  if (crop.angle) {
    drawTurnedCrop(context, crop, fit, photoWidth, photoHeight);
    return;
  }

  const rx = fit.offsetX + crop.x * fit.scale;
  const ry = fit.offsetY + crop.y * fit.scale;
  const rw = crop.width * fit.scale;
  const rh = crop.height * fit.scale;

  // Photo and crop in one path: even-odd darkens the ring between them and leaves the margins alone.
  context.beginPath();
  context.rect(fit.offsetX, fit.offsetY, photoWidth, photoHeight);
  context.rect(rx, ry, rw, rh);
  context.fillStyle = dimming;
  context.fill('evenodd');

  context.strokeStyle = accent;
  context.lineWidth = outlineWidth;
  context.strokeRect(rx, ry, rw, rh);

  context.fillStyle = accent;
  for (const [cornerX, cornerY] of [
    [rx, ry],
    [rx + rw, ry],
    [rx, ry + rh],
    [rx + rw, ry + rh],
  ]) {
    context.fillRect(cornerX - handleSize / 2, cornerY - handleSize / 2, handleSize, handleSize);
  }
}

/** The dimming, outline and handles of a turned crop: its corners joined round, as on screen. */
function drawTurnedCrop(context: CanvasRenderingContext2D, crop: CropRect, fit: ViewFit, photoWidth: number, photoHeight: number): void {
  const [topLeft, topRight, bottomLeft, bottomRight] = cropCorners(crop).map((corner) => ({
    x: fit.offsetX + corner.x * fit.scale,
    y: fit.offsetY + corner.y * fit.scale,
  }));
  const outline = () => {
    context.moveTo(topLeft.x, topLeft.y);
    for (const corner of [topRight, bottomRight, bottomLeft]) context.lineTo(corner.x, corner.y);
    context.closePath();
  };
  context.beginPath();
  context.rect(fit.offsetX, fit.offsetY, photoWidth, photoHeight);
  outline();
  context.fillStyle = dimming;
  context.fill('evenodd');

  context.beginPath();
  outline();
  context.strokeStyle = accent;
  context.lineWidth = outlineWidth;
  context.stroke();

  context.fillStyle = accent;
  for (const corner of [topLeft, topRight, bottomLeft, bottomRight]) {
    context.fillRect(corner.x - handleSize / 2, corner.y - handleSize / 2, handleSize, handleSize);
  }
}
