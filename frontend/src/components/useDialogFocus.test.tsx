import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import ConfirmDialog from "./ConfirmDialog";
import MessageDialog from "./MessageDialog";
import { useDialogFocus } from "./useDialogFocus";

// A dialog with a close button before its field, as the variables panel has.
function FieldDialog({ onClose, children }: { onClose: () => void; children?: React.ReactNode }) {
  const box = useDialogFocus(true);
  return (
    <div ref={box} role="dialog" aria-modal="true" aria-label="Search">
      <button type="button" onClick={onClose}>
        ×
      </button>
      <input aria-label="Search variables" />
      {children}
      <button type="button" onClick={onClose}>
        Close
      </button>
    </div>
  );
}

function Page({ onConfirm = () => {} }: { onConfirm?: () => void }) {
  const [confirming, setConfirming] = useState(false);
  const [searching, setSearching] = useState(false);
  const [message, setMessage] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setConfirming(true)}>
        Delete
      </button>
      <button type="button" onClick={() => setSearching(true)}>
        Variables
      </button>
      <button type="button">Behind</button>
      <ConfirmDialog
        isOpen={confirming}
        message="Delete this amendment?"
        onConfirm={onConfirm}
        onCancel={() => setConfirming(false)}
      />
      {searching && (
        <FieldDialog onClose={() => setSearching(false)}>
          <button type="button" onClick={() => setMessage(true)}>
            Copy
          </button>
        </FieldDialog>
      )}
      <MessageDialog isOpen={message} onClose={() => setMessage(false)} message="Copied" icon="info" />
    </>
  );
}

const focusedName = () => (document.activeElement as HTMLElement | null)?.textContent?.trim() || document.activeElement?.getAttribute("aria-label");

describe("useDialogFocus", () => {
  it("a delete confirmation opens on Cancel; Enter cancels, Tab goes round its two buttons, the focus returns", async () => {
    const user = userEvent.setup();
    const onConfirm = vi.fn();
    render(<Page onConfirm={onConfirm} />);
    await user.click(screen.getByRole("button", { name: "Delete" }));
    const dialog = screen.getByRole("alertdialog", { name: "Delete this amendment?" });
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    expect(focusedName()).toBe("Cancel");

    const stops: (string | null | undefined)[] = [];
    for (let i = 0; i < 3; i++) {
      await user.tab();
      stops.push(focusedName());
    }
    await user.tab({ shift: true });
    stops.push(focusedName());
    expect(stops).toEqual(["Confirm", "Cancel", "Confirm", "Cancel"]);

    await user.keyboard("{Enter}");
    expect(onConfirm).not.toHaveBeenCalled();
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(focusedName()).toBe("Delete");
  });

  it("opens on the first field rather than the close button before it, and takes the keyboard back from the page", async () => {
    const user = userEvent.setup();
    render(<Page />);
    await user.click(screen.getByRole("button", { name: "Variables" }));
    expect(focusedName()).toBe("Search variables");
    await user.tab({ shift: true });
    await user.tab({ shift: true });
    expect(focusedName()).toBe("Close");

    // A click beside the box leaves the focus on the page; the next Tab goes into the dialog again.
    act(() => (document.activeElement as HTMLElement).blur());
    await user.tab();
    expect(focusedName()).toBe("×");
    await user.click(screen.getByRole("button", { name: "Close" }));
    expect(focusedName()).toBe("Variables");
  });

  it("a dialog over a dialog keeps the keyboard, and hands the focus back to the one below", async () => {
    const user = userEvent.setup();
    render(<Page />);
    await user.click(screen.getByRole("button", { name: "Variables" }));
    await user.click(screen.getByRole("button", { name: "Copy" }));
    expect(focusedName()).toBe("OK");
    await user.tab();
    expect(focusedName()).toBe("OK");
    await user.keyboard("{Escape}");
    expect(screen.queryByText("Copied")).toBeNull();
    expect(focusedName()).toBe("Copy");
    await user.tab();
    expect(focusedName()).toBe("Close");
    await user.tab();
    expect(focusedName()).toBe("×");
  });

  it("takes Shift+Tab as WebKitGTK sends it, with an unidentified key and the Tab key's code", async () => {
    const user = userEvent.setup();
    render(<Page />);
    await user.click(screen.getByRole("button", { name: "Delete" }));
    const event = new KeyboardEvent("keydown", { key: "Unidentified", code: "Tab", shiftKey: true, bubbles: true, cancelable: true });
    act(() => void document.activeElement!.dispatchEvent(event));
    expect([event.defaultPrevented, focusedName()]).toEqual([true, "Confirm"]);
  });

  it("data-autofocus names the control a dialog opens on", () => {
    function Marked() {
      const box = useDialogFocus(true);
      return (
        <div ref={box} role="dialog" aria-label="Export">
          <input aria-label="Name" />
          <button type="button" data-autofocus>
            Keep Hidden
          </button>
        </div>
      );
    }
    render(<Marked />);
    expect(focusedName()).toBe("Keep Hidden");
  });
});
