// Saves that wait on a timer (the document's auto-save, the clause editor's delayed save, the
// effective date) would be lost when the page goes away before the timer fires. Each editor
// registers a flusher here that makes its pending save at once and settles when the back end
// has answered. Two things call them all: `pagehide` (a browser that still delivers what the page
// sends while it goes), and the window's close (lib/closeRequest.ts), which waits for them before
// the window goes, because there the page's own messages are cut off with the window. A flusher
// settles with what it could not save, so that the close can say it.

import { errorText } from "../api/invoke";

/** A save that failed: what it was (e.g. "the trust document") and the command's own text. */
export interface Unsaved {
  what: string;
  error: string;
}

export type Flusher = () => Promise<Unsaved | null | void>;

// One entry per registration, so that a flusher registered twice (a component mounted again
// before its last flush settled) is removed only by its own registration.
const registered = new Set<{ flush: Flusher }>();

export function registerFlusher(flush: Flusher): () => void {
  const entry = { flush };
  registered.add(entry);
  return () => {
    registered.delete(entry);
  };
}

/**
 * Settles once every registered flusher has, with what they could not save; one that fails or
 * throws does not stop the others.
 */
export async function flushPendingSaves(): Promise<Unsaved[]> {
  const running = [...registered].map(({ flush }) => {
    try {
      return flush();
    } catch (error) {
      return Promise.reject(error);
    }
  });
  const results = await Promise.allSettled(running);
  const unsaved: Unsaved[] = [];
  for (const result of results) {
    if (result.status === "rejected") {
      console.error("A pending save failed while the page was closing:", result.reason);
      unsaved.push({ what: "an edit", error: errorText(result.reason) });
    } else if (result.value) {
      unsaved.push(result.value);
    }
  }
  return unsaved;
}

export function installPendingSaves(target: Window = window): void {
  target.addEventListener("pagehide", () => void flushPendingSaves());
}
