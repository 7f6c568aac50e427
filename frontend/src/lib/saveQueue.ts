import { useEffect, useRef } from "react";
import { registerFlusher } from "./pendingSaves";

/**
 * The saves of one editor, one after another, with at most one of them waiting on a timer.
 * Writes that depend on each other (a clause list, then the terms made from it) go through `now`,
 * so that a later change is never overtaken by an earlier one that answers late.
 */
export interface SaveQueue {
  /** Runs the work once every save queued before it has settled; settles as the work does. */
  now<T>(work: () => Promise<T>): Promise<T>;
  /** (Re)starts the one timer; when it fires, the latest work given is queued. */
  later(work: () => Promise<unknown>): void;
  /** Drops the work waiting on the timer. */
  cancel(): void;
  /** Queues the waiting work at once, and settles when every queued save has answered. */
  flush(): Promise<void>;
  /** Whether work waits on the timer. */
  readonly pending: boolean;
}

export function createSaveQueue(delayMs: number): SaveQueue {
  // Never rejects: one failed save does not stop the ones after it.
  let tail: Promise<unknown> = Promise.resolve();
  let timer: ReturnType<typeof setTimeout> | null = null;
  let waiting: (() => Promise<unknown>) | null = null;

  const now = <T>(work: () => Promise<T>): Promise<T> => {
    const run = tail.then(work);
    tail = run.catch(() => undefined);
    return run;
  };

  const cancel = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    waiting = null;
  };

  const fire = () => {
    const work = waiting;
    cancel();
    // The work reports its own failures; the queue only keeps going.
    if (work) now(work).catch(() => undefined);
  };

  return {
    now,
    later(work) {
      if (timer !== null) clearTimeout(timer);
      waiting = work;
      timer = setTimeout(fire, delayMs);
    },
    cancel,
    async flush() {
      if (waiting) fire();
      // Work queued while the earlier ones ran (a save that queues its follow-up) is awaited too.
      let seen: Promise<unknown>;
      do {
        seen = tail;
        await seen;
      } while (seen !== tail);
    },
    get pending() {
      return timer !== null;
    },
  };
}

/**
 * The queue of a component: it lives as long as the component, is flushed when the window closes
 * or the page goes, and makes its waiting save at once when the component leaves the screen.
 */
export function useSaveQueue(delayMs: number): SaveQueue {
  const ref = useRef<SaveQueue | null>(null);
  ref.current ??= createSaveQueue(delayMs);
  const queue = ref.current;
  useEffect(() => {
    const unregister = registerFlusher(queue.flush);
    // Registered until the last save has answered, so that a close just after leaving waits for it.
    return () => void queue.flush().finally(unregister);
  }, [queue]);
  return queue;
}
