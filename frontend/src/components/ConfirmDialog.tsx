import { useCallback, useId, useState } from "react";
import { useDialogFocus } from "./useDialogFocus";

export interface ConfirmDialogProps {
  isOpen?: boolean;
  title?: string;
  message: string;
  confirmText?: string;
  onConfirm: () => void;
  onCancel: () => void;
}

// Neither the overlay nor Escape closes it: the user answers with one of the two buttons. It opens
// on Cancel, so that Enter pressed out of habit keeps what the confirm button would remove.
export default function ConfirmDialog({
  isOpen = true,
  title,
  message,
  confirmText = "Confirm",
  onConfirm,
  onCancel,
}: ConfirmDialogProps) {
  const box = useDialogFocus(isOpen);
  const id = useId();
  if (!isOpen) return null;
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/50">
      <div
        ref={box}
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={`${id}-title`}
        aria-describedby={title ? `${id}-message` : undefined}
        className="mx-4 w-full max-w-sm rounded-lg bg-white p-6 shadow-xl dark:bg-gray-800"
      >
        {title && (
          <h2 id={`${id}-title`} className="mb-2 text-lg font-semibold text-gray-900 dark:text-white">
            {title}
          </h2>
        )}
        <p id={title ? `${id}-message` : `${id}-title`} className="text-lg text-gray-700 dark:text-gray-200">
          {message}
        </p>
        <div className="mt-6 flex justify-end gap-3">
          <button
            type="button"
            onClick={onCancel}
            data-autofocus
            className="rounded-lg px-4 py-2 text-gray-700 hover:bg-gray-100 dark:text-gray-200 dark:hover:bg-gray-700"
          >
            Cancel
          </button>
          <button
            type="button"
            onClick={onConfirm}
            className="rounded-lg bg-red-600 px-4 py-2 text-white hover:bg-red-700"
          >
            {confirmText}
          </button>
        </div>
      </div>
    </div>
  );
}

export interface ConfirmRequest {
  message: string;
  onConfirm: () => void;
}

// A cancelled request is only cleared: its pending answer never settles, so the waiting caller
// simply never goes on.
export function useConfirm() {
  const [confirmState, setConfirmState] = useState<ConfirmRequest | null>(null);

  const confirm = useCallback(
    (message: string) =>
      new Promise<true>((resolve) => {
        setConfirmState({
          message,
          onConfirm: () => {
            setConfirmState(null);
            resolve(true);
          },
        });
      }),
    [],
  );

  const cancel = useCallback(() => setConfirmState(null), []);

  return { confirm, confirmState, cancel };
}
