import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushPendingSaves } from "./pendingSaves";
import { createSaveQueue, type SaveQueue, useSaveQueue } from "./saveQueue";

const DELAY = 3000;

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

// A save that writes down when it starts and ends; `hold` keeps it running until released.
function recorder() {
  const log: string[] = [];
  const releases = new Map<string, (failed: boolean) => void>();
  const save =
    (name: string, { hold = false, fail = false } = {}) =>
    async () => {
      log.push(`start ${name}`);
      const failed = hold ? await new Promise<boolean>((resolve) => releases.set(name, resolve)) : fail;
      log.push(`end ${name}`);
      if (failed) throw new Error(`${name} failed`);
    };
  const release = (name: string, failed = false) => releases.get(name)?.(failed);
  return { log, save, release };
}

const settle = () => vi.advanceTimersByTimeAsync(0);

type Recorder = ReturnType<typeof recorder>;

describe("the save queue", () => {
  it.each<{ name: string; run: (queue: SaveQueue, r: Recorder) => Promise<void>; log: string[] }>([
    {
      name: "edits within the delay make one save, of the latest, a full delay after the last",
      run: async (queue, { save }) => {
        queue.later(save("A"));
        await vi.advanceTimersByTimeAsync(2000);
        queue.later(save("B"));
        await vi.advanceTimersByTimeAsync(DELAY - 1);
        expect(queue.pending).toBe(true);
        await vi.advanceTimersByTimeAsync(1);
      },
      log: ["start B", "end B"],
    },
    {
      name: "an immediate save leaves the waiting one in place",
      run: async (queue, { save }) => {
        queue.later(save("typed"));
        void queue.now(save("ticked"));
        await vi.advanceTimersByTimeAsync(DELAY);
      },
      log: ["start ticked", "end ticked", "start typed", "end typed"],
    },
    {
      name: "a save waits for the one before it, also when that one fails",
      run: async (queue, { save, release, log }) => {
        const first = queue.now(save("first", { hold: true }));
        void queue.now(save("second"));
        await settle();
        expect(log).toEqual(["start first"]);
        release("first", true);
        await expect(first).rejects.toThrow("first failed");
        await settle();
      },
      log: ["start first", "end first", "start second", "end second"],
    },
    {
      name: "flush makes the waiting save at once, and its timer fires no second one",
      run: async (queue, { save }) => {
        queue.later(save("typed"));
        await vi.advanceTimersByTimeAsync(1000);
        await queue.flush();
        expect(queue.pending).toBe(false);
        await vi.advanceTimersByTimeAsync(DELAY * 2);
      },
      log: ["start typed", "end typed"],
    },
    {
      name: "flush waits for the save running and the ones queued while it ran",
      run: async (queue, { save, release, log }) => {
        void queue.now(save("running", { hold: true }));
        let flushed = false;
        void queue.flush().then(() => (flushed = true));
        void queue.now(save("queued after", { hold: true }));
        await settle();
        release("running");
        await settle();
        expect(log.at(-1)).toBe("start queued after");
        expect(flushed).toBe(false);
        release("queued after");
        await settle();
        expect(flushed).toBe(true);
      },
      log: ["start running", "end running", "start queued after", "end queued after"],
    },
    {
      name: "flush with nothing waiting or running settles at once and saves nothing",
      run: async (queue) => {
        let flushed = false;
        void queue.flush().then(() => (flushed = true));
        await settle();
        expect(flushed).toBe(true);
      },
      log: [],
    },
    {
      name: "cancel drops the waiting save",
      run: async (queue, { save }) => {
        queue.later(save("typed"));
        queue.cancel();
        expect(queue.pending).toBe(false);
        await vi.advanceTimersByTimeAsync(DELAY * 2);
        await queue.flush();
      },
      log: [],
    },
    {
      name: "a failing delayed save does not stop the next one",
      run: async (queue, { save }) => {
        queue.later(save("bad", { fail: true }));
        await vi.advanceTimersByTimeAsync(DELAY);
        queue.later(save("good"));
        await queue.flush();
      },
      log: ["start bad", "end bad", "start good", "end good"],
    },
  ])("$name", async ({ run, log }) => {
    const r = recorder();
    await run(createSaveQueue(DELAY), r);
    expect(r.log).toEqual(log);
  });
});

describe("a component's queue", () => {
  it("is flushed by the page's flush while mounted, and makes its waiting save when unmounted", async () => {
    const r = recorder();
    const { result, unmount } = renderHook(() => useSaveQueue(DELAY));
    act(() => result.current.later(r.save("typed before the close")));
    await flushPendingSaves();
    expect(r.log).toEqual(["start typed before the close", "end typed before the close"]);

    act(() => result.current.later(r.save("typed before leaving")));
    unmount();
    await settle();
    expect(r.log.slice(2)).toEqual(["start typed before leaving", "end typed before leaving"]);
    // Gone from the page's flush once its last save has answered.
    await flushPendingSaves();
    expect(r.log).toHaveLength(4);
  });
});
