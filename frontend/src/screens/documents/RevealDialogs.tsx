import { useId } from "react";
import { useDialogFocus } from "../../components/useDialogFocus";

export interface RevealDialogProps {
  isOpen: boolean;
  onClose: () => void;
  onExport: (reveal: boolean) => void;
}

interface ChoiceProps extends RevealDialogProps {
  title: string;
  text: string;
  keepText: string;
  revealText: string;
}

// The backdrop closes it without a choice; there is no close button and no Escape handling.
// It opens on the choice that keeps the data hidden.
function RevealChoice({ isOpen, onClose, onExport, title, text, keepText, revealText }: ChoiceProps) {
  const box = useDialogFocus(isOpen);
  const id = useId();
  if (!isOpen) return null;
  return (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/50"
      data-backdrop="reveal"
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        ref={box}
        role="dialog"
        aria-modal="true"
        aria-labelledby={`${id}-title`}
        aria-describedby={`${id}-text`}
        className="mx-4 w-full max-w-md rounded-lg bg-white p-6 shadow-xl dark:bg-gray-800"
      >
        <h2 id={`${id}-title`} className="text-lg font-semibold text-gray-900 dark:text-white">
          {title}
        </h2>
        <p id={`${id}-text`} className="mt-2 text-gray-600 dark:text-gray-300">
          {text}
        </p>
        <div className="mt-6 flex justify-end gap-3">
          <button
            type="button"
            onClick={() => onExport(false)}
            data-autofocus
            className="rounded-lg border border-gray-300 px-4 py-2 text-gray-700 hover:bg-gray-100 dark:border-gray-600 dark:text-gray-200 dark:hover:bg-gray-700"
          >
            {keepText}
          </button>
          <button
            type="button"
            onClick={() => onExport(true)}
            className="rounded-lg bg-blue-600 px-4 py-2 text-white hover:bg-blue-700"
          >
            {revealText}
          </button>
        </div>
      </div>
    </div>
  );
}

export function ExportRevealDialog(props: RevealDialogProps) {
  return (
    <RevealChoice
      {...props}
      title="Export Sensitive Data"
      text="Would you like to reveal masked sensitive data (emails, phone numbers, addresses, account numbers) in the export, or keep them hidden?"
      keepText="Keep Hidden (****)"
      revealText="Reveal All"
    />
  );
}

export function TaxIdRevealDialog(props: RevealDialogProps) {
  return (
    <RevealChoice
      {...props}
      title="Certificate of Trust — Tax ID"
      text="Would you like to reveal the Tax ID in the Certificate of Trust, or keep it masked?"
      keepText="Keep Masked (****)"
      revealText="Reveal Tax ID"
    />
  );
}
