// The portrait the models are warmed up on (a public-domain NASA photo; see THIRD-PARTY-NOTICES).
import warmUpFaceUrl from './warm-up-face.jpg';

/** The warm-up portrait, decoded; none when it cannot be had, and the warm-up goes without it. */
export async function loadWarmUpFace(): Promise<ImageBitmap | null> {
  try {
    const response = await fetch(warmUpFaceUrl);
    return response.ok ? await createImageBitmap(await response.blob()) : null;
  } catch {
    return null;
  }
}
