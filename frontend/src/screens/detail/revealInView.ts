// How much of what just opened must be in view: all of it when it is short, else half a window,
// enough to see what it is and to start on it.
const SHOWN_PART = 0.5;

/**
 * Scrolls the page so that a panel or form that has just opened is seen. Nothing moves while
 * enough of it shows already, so a click near the top of the page does not shift the page under
 * the pointer; otherwise its top edge is brought to the top of the window.
 */
export function revealInView(element: HTMLElement | null) {
  if (!element) return;
  const { top, height } = element.getBoundingClientRect();
  const needed = Math.min(height, window.innerHeight * SHOWN_PART);
  if (top >= 0 && top + needed <= window.innerHeight) return;
  element.scrollIntoView({ block: "start" });
}
