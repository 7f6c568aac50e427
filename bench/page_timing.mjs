// What the page benchmarks install in both the real page and its baseline, so that both are timed
// alike: `__afterPaint` resolves with the time of the frame painted after the call, and `__when`
// once the condition holds (checked again on every change of the document).
export const PAGE_TIMING = `
window.__afterPaint = () => new Promise((resolve) => requestAnimationFrame(() => {
  const channel = new MessageChannel();
  channel.port1.onmessage = () => resolve(performance.now());
  channel.port2.postMessage(0);
}));
window.__when = (condition) => new Promise((resolve) => {
  if (condition()) return resolve();
  const observer = new MutationObserver(() => {
    if (condition()) { observer.disconnect(); resolve(); }
  });
  observer.observe(document.body, { childList: true, subtree: true, characterData: true });
});
`;
