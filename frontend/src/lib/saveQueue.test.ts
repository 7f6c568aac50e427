import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushPendingSaves } from "./pendingSaves";
import { createSaveQueue, MAX_RETRY_MS, RETRY_MS, type SaveQueue, useSaveQueue } from "./saveQueue";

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

// A back end whose saves fail while `down` is set, writing down each text it was sent.
function flakyStore() {
  const sent: string[] = [];
  const stored: string[] = [];
  const state = { down: true, text: "" };
  const save = async () => {
    const text = state.text;
    sent.push(text);
    if (state.down) throw "database is locked";
    stored.push(text);
  };
  return { sent, stored, state, save };
}

describe("a failed save", () => {
  it.each<{ name: string; run: (queue: SaveQueue, s: ReturnType<typeof flakyStore>) => Promise<void>; sent: string[]; stored: string[] }>([
    {
      name: "is kept with its text, and sent again on its own after the retry wait",
      run: async (queue, s) => {
        s.state.text = "typed";
        queue.later(s.save);
        await vi.advanceTimersByTimeAsync(DELAY);
        expect(queue.failure).toEqual({ error: "database is locked", resending: false });
        s.state.down = false;
        await vi.advanceTimersByTimeAsync(RETRY_MS - 1);
        expect(s.sent).toHaveLength(1);
        await vi.advanceTimersByTimeAsync(1);
        expect(queue.failure).toBeNull();
      },
      sent: ["typed", "typed"],
      stored: ["typed"],
    },
    {
      name: "keeps being sent while the back end refuses it, waiting twice as long after each refusal, up to a minute",
      run: async (queue, s) => {
        s.state.text = "typed";
        queue.later(s.save);
        await vi.advanceTimersByTimeAsync(DELAY + RETRY_MS);
        expect(s.sent).toHaveLength(2);
        await vi.advanceTimersByTimeAsync(RETRY_MS * 2 - 1);
        expect(s.sent).toHaveLength(2);
        await vi.advanceTimersByTimeAsync(1);
        expect(s.sent).toHaveLength(3);
        // 20 s, 40 s, then never more than a minute apart.
        await vi.advanceTimersByTimeAsync(RETRY_MS * 4 + RETRY_MS * 8 + MAX_RETRY_MS);
        expect(s.sent).toHaveLength(6);
        await vi.advanceTimersByTimeAsync(MAX_RETRY_MS);
        expect(s.sent).toHaveLength(7);
        expect(queue.failure?.error).toBe("database is locked");
        // Once stored, the next refusal waits the first wait again.
        s.state.down = false;
        await vi.advanceTimersByTimeAsync(MAX_RETRY_MS);
        expect(queue.failure).toBeNull();
        s.state.down = true;
        queue.later(s.save);
        await vi.advanceTimersByTimeAsync(DELAY + RETRY_MS);
        expect(s.sent).toHaveLength(10);
      },
      sent: Array(10).fill("typed"),
      stored: ["typed"],
    },
    {
      name: "is sent again at once by retry, and only once for a second retry while it runs",
      run: async (queue, s) => {
        s.state.text = "typed";
        queue.later(s.save);
        await vi.advanceTimersByTimeAsync(DELAY);
        s.state.down = false;
        const first = queue.retry();
        expect(queue.failure?.resending).toBe(true);
        const second = queue.retry();
        await Promise.all([first, second]);
        expect(queue.failure).toBeNull();
        await vi.advanceTimersByTimeAsync(RETRY_MS * 2);
      },
      sent: ["typed", "typed"],
      stored: ["typed"],
    },
    {
      name: "is replaced at once by the next edit's save, which writes the latest state",
      run: async (queue, s) => {
        s.state.text = "first";
        queue.later(s.save);
        await vi.advanceTimersByTimeAsync(DELAY);
        s.state.down = false;
        s.state.text = "first and more";
        queue.later(s.save);
        await settle();
        expect(queue.failure).toBeNull();
        await vi.advanceTimersByTimeAsync(DELAY + RETRY_MS);
      },
      sent: ["first", "first and more"],
      stored: ["first and more"],
    },
    {
      name: "stays said until a save after it is stored; an edit while it is resent waits its delay",
      run: async (queue, s) => {
        s.state.text = "a";
        queue.later(s.save);
        await vi.advanceTimersByTimeAsync(DELAY);
        s.state.text = "ab";
        queue.later(s.save); // sent at once, fails again
        s.state.text = "abc";
        queue.later(s.save); // waits on the timer
        await settle();
        expect(queue.failure).toEqual({ error: "database is locked", resending: false });
        s.state.down = false;
        await vi.advanceTimersByTimeAsync(DELAY);
        expect(queue.failure).toBeNull();
        await vi.advanceTimersByTimeAsync(RETRY_MS * 2);
      },
      // Each save writes the state as it is when it runs.
      sent: ["a", "abc", "abc"],
      stored: ["abc"],
    },
    {
      name: "is sent again by flush, which answers what is still not saved",
      run: async (queue, s) => {
        s.state.text = "typed";
        queue.later(s.save);
        await vi.advanceTimersByTimeAsync(DELAY);
        await expect(queue.flush()).resolves.toEqual({ what: "the notes", error: "database is locked" });
        s.state.down = false;
        await expect(queue.flush()).resolves.toBeNull();
      },
      sent: ["typed", "typed", "typed"],
      stored: ["typed"],
    },
    {
      name: "of an immediate save given `keep` is kept too; one without it is the caller's",
      run: async (queue, s) => {
        s.state.text = "pressed";
        await expect(queue.now(s.save)).rejects.toBe("database is locked");
        expect(queue.failure).toBeNull();
        await expect(queue.now(s.save, { keep: true })).rejects.toBe("database is locked");
        expect(queue.failure?.error).toBe("database is locked");
        s.state.down = false;
        await vi.advanceTimersByTimeAsync(RETRY_MS);
      },
      sent: ["pressed", "pressed", "pressed"],
      stored: ["pressed"],
    },
    {
      name: "is dropped by cancel, and not sent again",
      run: async (queue, s) => {
        s.state.text = "typed";
        queue.later(s.save);
        await vi.advanceTimersByTimeAsync(DELAY);
        queue.cancel();
        expect(queue.failure).toBeNull();
        s.state.down = false;
        await vi.advanceTimersByTimeAsync(RETRY_MS * 2);
        await expect(queue.flush()).resolves.toBeNull();
      },
      sent: ["typed"],
      stored: [],
    },
  ])("$name", async ({ run, sent, stored }) => {
    const s = flakyStore();
    const queue = createSaveQueue(DELAY, "the notes");
    await run(queue, s);
    expect(s.sent).toEqual(sent);
    expect(s.stored).toEqual(stored);
  });

  it("keeps a component's queue in the page's flush after it left, until it is stored", async () => {
    const s = flakyStore();
    s.state.text = "typed before leaving";
    const { result, unmount } = renderHook(() => useSaveQueue(DELAY, "the notes"));
    act(() => result.current.later(s.save));
    unmount();
    await settle();
    await expect(flushPendingSaves()).resolves.toEqual([{ what: "the notes", error: "database is locked" }]);
    s.state.down = false;
    // Refused twice in a row (on leaving, then by the flush), so it waits twice the first wait.
    await vi.advanceTimersByTimeAsync(RETRY_MS * 2);
    expect(s.stored).toEqual(["typed before leaving"]);
    await expect(flushPendingSaves()).resolves.toEqual([]);
  });
});
