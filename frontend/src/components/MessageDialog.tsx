import { useEffect, useId } from "react";
import { CheckCircleIcon, CrossCircleIcon, InfoCircleIcon } from "./icons";
import { useDialogFocus } from "./useDialogFocus";

export type MessageKind = "success" | "error" | "info";

export interface MessageDialogProps {
  isOpen: boolean;
  onClose: () => void;
  title?: string;
  message: string;
  icon: MessageKind;
}

const ICONS = {
  success: <CheckCircleIcon size={48} className="text-green-500" />,
  error: <CrossCircleIcon size={48} className="text-red-500" />,
  info: <InfoCircleIcon size={48} className="text-blue-500" />,
};

export const SUCCESS_CLOSE_MS = 3000;

export default function MessageDialog({ isOpen, onClose, title, message, icon }: MessageDialogProps) {
  const box = useDialogFocus(isOpen);
  const id = useId();
  useEffect(() => {
    if (!isOpen) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [isOpen, onClose]);

  useEffect(() => {
    if (!isOpen || icon !== "success") return;
    const timer = setTimeout(onClose, SUCCESS_CLOSE_MS);
    return () => clearTimeout(timer);
  }, [isOpen, icon, onClose]);

  if (!isOpen) return null;
  return (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/50"
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        ref={box}
        role={icon === "error" ? "alertdialog" : "dialog"}
        aria-modal="true"
        aria-labelledby={`${id}-title`}
        aria-describedby={title ? `${id}-message` : undefined}
        className="mx-4 w-full max-w-sm rounded-lg bg-white p-6 shadow-xl dark:bg-gray-800"
      >
        <div className="flex flex-col items-center text-center">
          {ICONS[icon]}
          {title && (
            <h2 id={`${id}-title`} className="mt-3 text-lg font-semibold text-gray-900 dark:text-white">
              {title}
            </h2>
          )}
          <p id={title ? `${id}-message` : `${id}-title`} className="mt-2 whitespace-pre-line text-gray-600 dark:text-gray-300">
            {message}
          </p>
          <button
            type="button"
            onClick={onClose}
            className="mt-6 rounded-lg bg-blue-600 px-6 py-2 text-white hover:bg-blue-700"
          >
            OK
          </button>
        </div>
      </div>
    </div>
  );
}
