// The analysis's image services with a note of each window drawn into a sample: the harnesses
// report where a crown or a small face was read, in the working copy's pixels.
import { modelSteps, type AnalysisSteps } from '../../page/analysis/analyzePhoto';

export interface DrawnWindow {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The page's image services, calling `noted` with the source area of every window drawn into a sample. */
export function imagesNotingWindows(noted: (window: DrawnWindow) => void): AnalysisSteps['images'] {
  return {
    ...modelSteps.images,
    createSurface: (width, height) => {
      const surface = modelSteps.images.createSurface(width, height);
      return {
        getContext: (kind: '2d') => {
          const context = surface.getContext(kind);
          if (context === null) return null;
          return {
            drawImage: (...args: Parameters<typeof context.drawImage>) => {
              // Only a window's sample names a source area; other copies draw the whole bitmap.
              if (args.length === 9) {
                const [, x, y, w, h] = args as unknown as [unknown, number, number, number, number];
                noted({ x, y, width: w, height: h });
              }
              context.drawImage(...args);
            },
          };
        },
        transferToImageBitmap: () => surface.transferToImageBitmap(),
      } as typeof surface;
    },
  };
}
