import { useId, useState } from "react";
import { closeWithoutSaving, tryAgainAndClose, useUnsavedAtClose } from "../lib/closeRequest";
import { useAppStore } from "../stores/appStore";
import { useDialogFocus } from "./useDialogFocus";

// Shown when the window was asked to close and a save failed. Neither the overlay nor Escape
// closes it; it opens on "Try Again", which keeps the edit.
export default function CloseDialog() {
  const unsaved = useUnsavedAtClose();
  const isDarkMode = useAppStore((s) => s.isDarkMode);
  const [trying, setTrying] = useState(false);
  const box = useDialogFocus(unsaved !== null);
  const id = useId();
  if (!unsaved) return null;

  const tryAgain = async () => {
    setTrying(true);
    try {
      await tryAgainAndClose();
    } catch (error) {
      console.error("Failed to close the window:", error);
    } finally {
      setTrying(false);
    }
  };

  return (
    <div className={isDarkMode ? "dark" : undefined}>
      <div className="fixed inset-0 z-[60] flex items-center justify-center bg-black/50">
        <div
          ref={box}
          role="alertdialog"
          aria-modal="true"
          aria-labelledby={`${id}-title`}
          aria-describedby={`${id}-list`}
          data-dialog="close-unsaved"
          className="mx-4 w-full max-w-md rounded-lg bg-white p-6 shadow-xl dark:bg-gray-800"
        >
          <h2 id={`${id}-title`} className="mb-2 text-lg font-semibold text-gray-900 dark:text-white">
            Not Saved
          </h2>
          <ul id={`${id}-list`} className="space-y-1 text-gray-700 dark:text-gray-200">
            {unsaved.map((edit, index) => (
              <li key={index} data-unsaved={edit.what}>
                <span className="font-medium">{edit.what[0].toUpperCase() + edit.what.slice(1)}</span>: {edit.error}
              </li>
            ))}
          </ul>
          <div className="mt-6 flex justify-end gap-3">
            <button
              type="button"
              onClick={() => void closeWithoutSaving()}
              disabled={trying}
              className="rounded-lg px-4 py-2 text-red-700 hover:bg-red-50 disabled:opacity-50 dark:text-red-300 dark:hover:bg-gray-700"
            >
              Close Without Saving
            </button>
            <button
              type="button"
              onClick={() => void tryAgain()}
              disabled={trying}
              data-autofocus
              className="rounded-lg bg-blue-600 px-4 py-2 text-white hover:bg-blue-700 disabled:opacity-50"
            >
              {trying ? "Saving..." : "Try Again"}
            </button>
          </div>
        </div>
      </div>
    </div>
  );
}
