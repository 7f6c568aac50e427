import { useLayoutEffect, useRef } from "react";

// What Tab can reach inside a dialog.
const FOCUSABLE = [
  "a[href]",
  "button:not([disabled])",
  'input:not([disabled]):not([type="hidden"])',
  "select:not([disabled])",
  "textarea:not([disabled])",
  '[contenteditable]:not([contenteditable="false"])',
  '[tabindex]:not([tabindex="-1"])',
].join(",");

// A field the user types or picks in; a checkbox or radio button is not one: landing on it, Space
// would change it.
const FIELD = [
  'input:not([disabled]):not([type="hidden"]):not([type="checkbox"]):not([type="radio"])',
  "select:not([disabled])",
  "textarea:not([disabled])",
  '[contenteditable]:not([contenteditable="false"])',
].join(",");

// Engines without checkVisibility (the test DOM) count everything as shown.
function shown(element: HTMLElement) {
  return typeof element.checkVisibility !== "function" || element.checkVisibility();
}

function focusables(container: HTMLElement, selector = FOCUSABLE) {
  return [...container.querySelectorAll<HTMLElement>(selector)].filter(
    (element) => element.tabIndex >= 0 && !element.closest("[inert]") && shown(element),
  );
}

// The control a dialog opens on: the one it marks with data-autofocus (its least destructive
// choice), else its first field, else its first control, else the dialog itself.
function initialFocus(container: HTMLElement) {
  const marked = [...container.querySelectorAll<HTMLElement>("[data-autofocus]")].find(shown);
  return marked ?? focusables(container, FIELD)[0] ?? focusables(container)[0] ?? container;
}

// The control that last lost the focus to nothing. A button disabled while its work runs loses it
// that way (Save, an export), and a message that the work then opens is that button's to give back.
let lastBlurred: HTMLElement | null = null;
if (typeof document !== "undefined") {
  document.addEventListener("focusout", (event) => {
    if (event.relatedTarget === null && event.target instanceof HTMLElement) lastBlurred = event.target;
  });
}

function openerOf(active: Element | null) {
  if (active instanceof HTMLElement && active !== document.body) return active;
  return lastBlurred?.isConnected ? lastBlurred : null;
}

interface OpenDialog {
  container: HTMLElement;
}

// The open dialogs, the last one on top: only that one keeps the keyboard.
const stack: OpenDialog[] = [];

// WebKitGTK reads Shift+Tab as the key ISO_Left_Tab, which reaches the page as "Unidentified";
// its code still names the Tab key.
const isTab = (event: KeyboardEvent) => event.key === "Tab" || event.code === "Tab";

function onKeyDown(event: KeyboardEvent) {
  if (!isTab(event) || event.defaultPrevented || event.altKey || event.ctrlKey || event.metaKey) return;
  const top = stack[stack.length - 1];
  if (!top) return;
  const { container } = top;
  const items = focusables(container);
  const active = document.activeElement as HTMLElement | null;
  if (items.length === 0) {
    event.preventDefault();
    container.focus();
    return;
  }
  const first = items[0];
  const last = items[items.length - 1];
  if (!active || !container.contains(active)) {
    event.preventDefault();
    (event.shiftKey ? last : first).focus();
  } else if (!event.shiftKey && active === last) {
    event.preventDefault();
    first.focus();
  } else if (event.shiftKey && (active === first || active === container)) {
    event.preventDefault();
    last.focus();
  }
}

/**
 * Makes the element the ref is given to behave as a modal dialog while `isOpen` holds: the focus
 * moves into it, Tab and Shift+Tab go round inside it, and on closing the focus goes back to the
 * control that had it before. Which keys or clicks close the dialog stays with the dialog.
 */
export function useDialogFocus<T extends HTMLElement = HTMLDivElement>(isOpen: boolean) {
  const ref = useRef<T>(null);

  useLayoutEffect(() => {
    const container = ref.current;
    if (!isOpen || !container) return;
    const opener = openerOf(document.activeElement);
    const entry: OpenDialog = { container };
    if (stack.length === 0) document.addEventListener("keydown", onKeyDown);
    stack.push(entry);
    if (!container.hasAttribute("tabindex")) container.tabIndex = -1;
    initialFocus(container).focus();

    return () => {
      stack.splice(stack.indexOf(entry), 1);
      if (stack.length === 0) document.removeEventListener("keydown", onKeyDown);
      // Only a focus that was in the dialog, or that went with it, is handed back: a dialog closed
      // while the user works elsewhere does not pull the focus away.
      const active = document.activeElement;
      const lost = !active || active === document.body || container.contains(active);
      if (lost && opener?.isConnected) opener.focus();
    };
  }, [isOpen]);

  return ref;
}
