// Where the top of what just opened may stand and still count as seen: the larger part of the
// window below it shows it.
const HIGHEST_TOP = 0.6;

/**
 * Scrolls the page so that a panel or form that has just opened is seen. Nothing moves while it
 * shows whole, or starts high enough in the window, so a click near the top of the page does not
 * shift the page under the pointer; otherwise its top edge is brought to the top of the window.
 */
export function revealInView(element: HTMLElement | null) {
  if (!element) return;
  const { top, bottom } = element.getBoundingClientRect();
  if (top >= 0 && (bottom <= window.innerHeight || top <= window.innerHeight * HIGHEST_TOP)) return;
  element.scrollIntoView({ block: "start" });
}
