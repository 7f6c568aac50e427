import { useEffect, useRef, useSyncExternalStore } from "react";
import { errorText } from "../api/invoke";
import { registerFlusher, type Unsaved } from "./pendingSaves";

/** How long a failed save waits before the queue first sends it again on its own. */
export const RETRY_MS = 5000;
/**
 * The longest wait between two resends. Each refusal in a row doubles the wait up to this: in the
 * window a save waits out SQLite's busy timeout on the main thread, so resending every few seconds
 * to a database that another program holds would keep the window stalled.
 */
export const MAX_RETRY_MS = 60000;

/** A save the back end refused, kept until it is sent again and stored. */
export interface SaveFailure {
  /** The command's own text. */
  error: string;
  /** Whether it is being sent again right now. */
  resending: boolean;
}

/**
 * The saves of one editor, one after another, with at most one of them waiting on a timer.
 * Writes that depend on each other (a clause list, then the terms made from it) go through `now`,
 * so that a later change is never overtaken by an earlier one that answers late.
 *
 * A save from the timer (or one given to `now` with `keep`) that fails is kept with its error: it
 * is sent again on `retry`, on its own after RETRY_MS (twice as long after each refusal in a row, up to
 * MAX_RETRY_MS), and at the next edit, whose work writes the
 * editor's latest state and so replaces it. Work must reject when its save fails.
 */
export interface SaveQueue {
  /** Runs the work once every save queued before it has settled; settles as the work does. */
  now<T>(work: () => Promise<T>, options?: { keep?: boolean }): Promise<T>;
  /** (Re)starts the one timer; when it fires, the latest work given is queued. After a failure, queues it at once. */
  later(work: () => Promise<unknown>): void;
  /** Drops the work waiting on the timer, and a failed one kept for sending again. */
  cancel(): void;
  /** Sends the failed save again (or the waiting work, which replaces it); settles once it has answered. */
  retry(): Promise<void>;
  /** Queues the waiting work (and a failed one) at once; settles when every queued save has answered, with what is still not saved. */
  flush(): Promise<Unsaved | null>;
  /** Whether work waits on the timer. */
  readonly pending: boolean;
  /** The last save's failure, until a save after it has been stored. */
  readonly failure: SaveFailure | null;
  /** Called whenever `failure` changes. */
  subscribe(listener: () => void): () => void;
}

export function createSaveQueue(delayMs: number, what = "an edit"): SaveQueue {
  // Never rejects: one failed save does not stop the ones after it.
  let tail: Promise<unknown> = Promise.resolve();
  let timer: ReturnType<typeof setTimeout> | null = null;
  let waiting: (() => Promise<unknown>) | null = null;
  let failed: (() => Promise<unknown>) | null = null;
  let failure: SaveFailure | null = null;
  let retryTimer: ReturnType<typeof setTimeout> | null = null;
  // Counts the kept saves queued, so that only the answer of the latest one sets the failure.
  let attempts = 0;
  let refusedInARow = 0;
  const listeners = new Set<() => void>();

  const setFailure = (next: SaveFailure | null) => {
    failure = next;
    for (const listener of [...listeners]) listener();
  };

  const stopRetry = () => {
    if (retryTimer !== null) clearTimeout(retryTimer);
    retryTimer = null;
  };

  const now = <T>(work: () => Promise<T>): Promise<T> => {
    const run = tail.then(work);
    tail = run.catch(() => undefined);
    return run;
  };

  // A save that is kept when it fails.
  const kept = <T>(work: () => Promise<T>): Promise<T> => {
    const mine = ++attempts;
    stopRetry();
    failed = null;
    if (failure) setFailure({ ...failure, resending: true });
    const run = now(work);
    run.then(
      () => {
        if (mine !== attempts) return;
        refusedInARow = 0;
        if (!failed) setFailure(null);
      },
      (error: unknown) => {
        if (mine !== attempts) return;
        const wait = Math.min(RETRY_MS * 2 ** refusedInARow, MAX_RETRY_MS);
        refusedInARow += 1;
        // Work waiting on the timer writes a newer state: it replaces this one.
        if (!waiting) {
          failed = work;
          retryTimer = setTimeout(() => {
            retryTimer = null;
            void retry();
          }, wait);
        }
        setFailure({ error: errorText(error), resending: false });
      },
    );
    return run;
  };

  const cancelWaiting = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    waiting = null;
  };

  const fire = (): Promise<unknown> | null => {
    const work = waiting;
    cancelWaiting();
    return work ? kept(work) : null;
  };

  const settled = async () => {
    // Work queued while the earlier ones ran (a save that queues its follow-up) is awaited too.
    let seen: Promise<unknown>;
    do {
      seen = tail;
      await seen;
    } while (seen !== tail);
  };

  const resend = (): Promise<unknown> | null => {
    if (waiting) return fire();
    if (failed && !failure?.resending) return kept(failed);
    return null;
  };

  const retry = async () => {
    resend()?.catch(() => undefined);
    await settled();
  };

  return {
    now(work, { keep = false } = {}) {
      return keep ? kept(work) : now(work);
    },
    later(work) {
      if (timer !== null) clearTimeout(timer);
      waiting = work;
      // The next edit sends at once what the failed save could not store.
      if (failed && !failure?.resending) {
        void fire()?.catch(() => undefined);
        return;
      }
      timer = setTimeout(() => void fire()?.catch(() => undefined), delayMs);
    },
    cancel() {
      cancelWaiting();
      stopRetry();
      failed = null;
      attempts += 1;
      if (failure) setFailure(null);
    },
    retry,
    async flush() {
      resend()?.catch(() => undefined);
      await settled();
      return failure ? { what, error: failure.error } : null;
    },
    get pending() {
      return timer !== null;
    },
    get failure() {
      return failure;
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
  };
}

/** The queue's failure, as state of the component that shows it. */
export function useSaveFailure(queue: SaveQueue): SaveFailure | null {
  return useSyncExternalStore(queue.subscribe, () => queue.failure);
}

/**
 * The queue of a component: it lives as long as the component, is flushed when the window closes
 * or the page goes, and makes its waiting save at once when the component leaves the screen.
 * `what` names what it saves, for the close to say what was not saved.
 */
export function useSaveQueue(delayMs: number, what?: string): SaveQueue {
  const ref = useRef<SaveQueue | null>(null);
  ref.current ??= createSaveQueue(delayMs, what);
  const queue = ref.current;
  useEffect(() => {
    const unregister = registerFlusher(queue.flush);
    // Registered until the last save has answered, so that a close just after leaving waits for
    // it; and while it failed, until it is stored (the queue keeps sending it), so that a close
    // says what is not saved.
    return () =>
      void queue.flush().then(() => {
        if (!queue.failure) return unregister();
        const stop = queue.subscribe(() => {
          if (queue.failure) return;
          stop();
          unregister();
        });
      });
  }, [queue]);
  return queue;
}
