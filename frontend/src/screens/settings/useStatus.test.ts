import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useStatus } from "./useStatus";

afterEach(() => vi.useRealTimers());

describe("useStatus", () => {
  it("a newer text is not erased by the timer of the one before it", () => {
    vi.useFakeTimers();
    const { result } = renderHook(() => useStatus());
    act(() => result.current[1]("Backup saved successfully!", { clearAfterMs: 3000 }));
    act(() => vi.advanceTimersByTime(1000));
    act(() => result.current[1]("Export failed: disk full", { failed: true }));
    act(() => vi.advanceTimersByTime(60_000));
    expect(result.current[0]).toEqual({ text: "Export failed: disk full", failed: true });
  });

  it("a success clears itself after its own time, counted from when it was shown", () => {
    vi.useFakeTimers();
    const { result } = renderHook(() => useStatus());
    act(() => result.current[1]("Importing..."));
    act(() => result.current[1]("Imported 2 trust(s) successfully.", { clearAfterMs: 5000 }));
    act(() => vi.advanceTimersByTime(4999));
    expect(result.current[0].text).toBe("Imported 2 trust(s) successfully.");
    act(() => vi.advanceTimersByTime(1));
    expect(result.current[0]).toEqual({ text: "", failed: false });
  });
});
