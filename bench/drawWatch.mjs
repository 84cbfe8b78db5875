// What the walking benchmarks install in the page: the time from each key to the next new photo
// drawn, the host calls made after it, and the stretches over 50 ms in which the page's main
// thread could not answer, with when each was.

// Runs in the page: notes each key's time, and when the next new picture has been drawn after it.
export const watchDraws = `
  window.walkSteps = [];
  // The page's main thread: each stretch over 50 ms in which it could not answer.
  window.stalls = [];
  // The same stretches as [start, end] on the page's clock, to tell what was under way in them.
  window.stallSpans = [];
  let tickAt = performance.now();
  // One timer after another: a timer runs once the tasks queued before it have, so a gap between
  // two is a stretch in which the thread never got back to its queue.
  const tick = () => {
    const now = performance.now();
    if (now - tickAt > 50 && window.walkFrom !== undefined && tickAt >= window.walkFrom) {
      window.stalls.push(now - tickAt);
      window.stallSpans.push([tickAt, now]);
    }
    tickAt = now;
    setTimeout(tick, 0);
  };
  setTimeout(tick, 0);
  let keyAt = null;
  let lastPicture = null;
  addEventListener('keydown', (event) => {
    if (event.key === 'ArrowRight' || event.key === 'Enter') keyAt = performance.now();
  }, true);
  // Each host call made after a key, with when it started and when its answer came, from the key.
  window.hostCalls = [];
  const fetchOf = window.fetch;
  window.fetch = function (input, init) {
    const from = keyAt;
    const started = performance.now();
    const answer = fetchOf.call(this, input, init);
    const operation = String(input).split('/ipc/')[1];
    if (from !== null && operation) {
      answer.then(() => window.hostCalls.push([operation, started - from, performance.now() - from]), () => {});
    }
    return answer;
  };
  // Whether the page is inside an animation frame's callbacks, which run before that frame paints.
  let inFrame = false;
  const requestFrame = window.requestAnimationFrame;
  window.requestAnimationFrame = function (callback) {
    return requestFrame.call(window, (time) => {
      inFrame = true;
      try {
        callback(time);
      } finally {
        inFrame = false;
      }
    });
  };
  const drawImage = CanvasRenderingContext2D.prototype.drawImage;
  CanvasRenderingContext2D.prototype.drawImage = function (picture, ...rest) {
    const result = drawImage.call(this, picture, ...rest);
    if (picture instanceof ImageBitmap && picture !== lastPicture) {
      lastPicture = picture;
      // The engine may finish a decode only when it paints the frame holding the draw: the step
      // ends when the frame after that one begins. A draw made inside a frame's callbacks is
      // painted by that frame; one made outside is painted by the next frame.
      const from = keyAt;
      const drawnAt = performance.now();
      const done = () => window.walkSteps.push([performance.now() - from, drawnAt - from]);
      if (from !== null) requestFrame.call(window, inFrame ? done : () => requestFrame.call(window, done));
      keyAt = null;
    }
    return result;
  };
  return true;
`;
