// What the page and the analysis worker say to each other: plain records, so they cross by
// structured clone; the picture crosses as a transferred bitmap.

import type { HeadRule } from '../analysis/framing';
import type { AnalysisResult, OutputSize } from '../analysis/types';

/** An analysis's result without its picture, which stays with the page. */
export type AnalysisOutcome = Omit<AnalysisResult, 'image'>;

export type ToAnalysisWorker =
  | { kind: 'set-up' }
  | {
      kind: 'analyze';
      id: number;
      picture: ImageBitmap;
      width: number;
      height: number;
      output: OutputSize;
      rule: HeadRule;
      /** Whether the page decides at each pause whether the analysis goes on. */
      pausing: boolean;
    }
  /** The page's answer to a pause: go on, or give the models up. */
  | { kind: 'resume'; id: number; giveWay: boolean };

export type FromAnalysisWorker =
  /** The worker cannot run the models (no WebGL there); the page runs them itself. */
  | { kind: 'unavailable'; reason: string }
  | { kind: 'face-models-ready' }
  /** The set-up has ended, however it went. */
  | { kind: 'set-up' }
  | { kind: 'pause'; id: number }
  | { kind: 'analysed'; id: number; outcome: AnalysisOutcome }
  | { kind: 'failed'; id: number; message: string; gaveWay: boolean };
