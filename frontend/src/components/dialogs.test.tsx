import { act, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useConfirm } from "./ConfirmDialog";
import MessageDialog, { type MessageKind } from "./MessageDialog";

afterEach(() => vi.useRealTimers());

describe("MessageDialog", () => {
  it.each([
    ["success", 1],
    ["error", 0],
    ["info", 0],
  ] as [MessageKind, number][])("%s closes itself after 3 s %i times", (icon, closes) => {
    vi.useFakeTimers();
    const onClose = vi.fn();
    render(<MessageDialog isOpen onClose={onClose} message="Saved" icon={icon} />);
    act(() => vi.advanceTimersByTime(2999));
    expect(onClose).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(60_000));
    expect(onClose).toHaveBeenCalledTimes(closes);
  });

  it("closes on OK, Escape and a click beside the box, not inside it", () => {
    const onClose = vi.fn();
    render(<MessageDialog isOpen onClose={onClose} title="Export Failed" message="disk full" icon="error" />);
    fireEvent.click(screen.getByText("disk full"));
    expect(onClose).toHaveBeenCalledTimes(0);
    fireEvent.click(screen.getByRole("button", { name: "OK" }));
    fireEvent.keyDown(document, { key: "Escape" });
    fireEvent.click(screen.getByRole("alertdialog").parentElement!);
    expect(onClose).toHaveBeenCalledTimes(3);
  });

  it("listens for Escape only while open", () => {
    const onClose = vi.fn();
    render(<MessageDialog isOpen={false} onClose={onClose} message="m" icon="info" />);
    fireEvent.keyDown(document, { key: "Escape" });
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe("useConfirm", () => {
  it("settles with true on confirm; a cancelled request never settles", async () => {
    const { result } = renderHook(() => useConfirm());
    let first: boolean | undefined;
    act(() => void result.current.confirm("Delete?").then((answer) => (first = answer)));
    expect(result.current.confirmState?.message).toBe("Delete?");
    await act(async () => result.current.confirmState!.onConfirm());
    expect([first, result.current.confirmState]).toEqual([true, null]);

    let second = "pending";
    act(() => void result.current.confirm("Again?").then(() => (second = "settled")));
    act(() => result.current.cancel());
    await act(async () => new Promise((resolve) => setTimeout(resolve, 10)));
    expect([second, result.current.confirmState]).toEqual(["pending", null]);
  });
});
