import { useSyncExternalStore } from "react";
import { closeWindow } from "../api/invoke";
import { flushPendingSaves, type Unsaved } from "./pendingSaves";

// The window's close. On a close request the shell asks window.__KELDRAVINE_CAN_CLOSE__, which
// answers at once, then calls window.__KELDRAVINE_CLOSE__ and closes once it settles with nothing
// unsaved. When a save failed, the window stays and the page says
// what was not saved: "Try Again" sends the saves again and closes once they are stored, "Close
// Without Saving" closes and the shell logs what was dropped.

declare global {
  interface Window {
    __KELDRAVINE_CAN_CLOSE__?: () => boolean | Promise<boolean>;
    __KELDRAVINE_CLOSE__?: () => Promise<string>;
  }
}

let unsavedAtClose: Unsaved[] | null = null;
const listeners = new Set<() => void>();

function show(next: Unsaved[] | null) {
  unsavedAtClose = next;
  for (const listener of [...listeners]) listener();
}

/** Makes the pending saves; answers the JSON list of those that failed, which the page then shows. */
export async function closeRequested(): Promise<string> {
  const unsaved = await flushPendingSaves();
  show(unsaved.length > 0 ? unsaved : null);
  return JSON.stringify(unsaved);
}

export async function tryAgainAndClose(): Promise<void> {
  const unsaved = await flushPendingSaves();
  if (unsaved.length > 0) return show(unsaved);
  show(null);
  await closeWindow();
}

export async function closeWithoutSaving(): Promise<void> {
  const dropped = unsavedAtClose ?? [];
  show(null);
  await closeWindow(dropped);
}

/** What a close could not save, while the page shows it. */
export function useUnsavedAtClose(): Unsaved[] | null {
  return useSyncExternalStore(
    (listener) => {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    () => unsavedAtClose,
  );
}

export function installCloseRequest(target: Window = window): void {
  target.__KELDRAVINE_CAN_CLOSE__ = () => true;
  target.__KELDRAVINE_CLOSE__ = closeRequested;
}
