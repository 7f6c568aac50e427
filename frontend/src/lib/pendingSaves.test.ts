import { describe, expect, it, vi } from "vitest";
import { flushPendingSaves, installPendingSaves, registerFlusher } from "./pendingSaves";
import { installCloseRequest } from "./closeRequest";

describe("the page's pending saves", () => {
  it("waits for every flusher, slow or failing, and calls none that was unregistered", async () => {
    const calls: string[] = [];
    let finishSlow = () => {};
    const slow = registerFlusher(
      () =>
        new Promise<void>((resolve) => {
          calls.push("slow");
          finishSlow = resolve;
        }),
    );
    const failing = registerFlusher(async () => {
      calls.push("failing");
      throw new Error("disk full");
    });
    const throwing = registerFlusher(() => {
      calls.push("throwing");
      throw new Error("at once");
    });
    const gone = registerFlusher(async () => void calls.push("gone"));
    gone();
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});

    let settled = false;
    const flushed = flushPendingSaves().then(() => (settled = true));
    await Promise.resolve();
    await Promise.resolve();
    expect(calls.sort()).toEqual(["failing", "slow", "throwing"]);
    expect(settled).toBe(false);
    finishSlow();
    await flushed;
    expect(logged).toHaveBeenCalledTimes(2);
    for (const unregister of [slow, failing, throwing]) unregister();
  });

  it("answers what the flushers could not save, a rejected one as an edit with its text", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const saved = registerFlusher(async () => null);
    const reported = registerFlusher(async () => ({ what: "the trust document", error: "database is locked" }));
    const rejected = registerFlusher(async () => {
      throw "disk I/O error";
    });
    await expect(flushPendingSaves()).resolves.toEqual([
      { what: "the trust document", error: "database is locked" },
      { what: "an edit", error: "disk I/O error" },
    ]);
    for (const unregister of [saved, reported, rejected]) unregister();
    await expect(flushPendingSaves()).resolves.toEqual([]);
  });

  it("one flusher registered twice stays until both registrations are gone", async () => {
    const flush = vi.fn(async () => {});
    const first = registerFlusher(flush);
    const second = registerFlusher(flush);
    first();
    await flushPendingSaves();
    expect(flush).toHaveBeenCalledTimes(1);
    second();
    await flushPendingSaves();
    expect(flush).toHaveBeenCalledTimes(1);
  });

  it("is what pagehide and the window's close call", async () => {
    const flush = vi.fn(async () => {});
    const unregister = registerFlusher(flush);
    installPendingSaves(window);
    installCloseRequest(window);
    window.dispatchEvent(new Event("pagehide"));
    await window.__KELDRAVINE_CLOSE__?.();
    expect(flush).toHaveBeenCalledTimes(2);
    unregister();
  });
});
