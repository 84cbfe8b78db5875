// Work put off until the frame being made is on screen: a message posted from a frame callback is
// taken after that frame's paint, before the next one.

/** Runs `work` once the next frame has been painted; the function returned cancels it. */
export function afterNextFrame(work: () => void): () => void {
  let cancelled = false;
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    channel.port1.close();
    if (!cancelled) work();
  };
  const frame = requestAnimationFrame(() => channel.port2.postMessage(null));
  return () => {
    cancelled = true;
    cancelAnimationFrame(frame);
    channel.port1.close();
  };
}
