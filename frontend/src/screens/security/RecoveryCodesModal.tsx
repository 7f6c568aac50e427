import { useEffect, useRef, useState } from "react";
import { useDialogFocus } from "../../components/useDialogFocus";
import { CheckIcon, CopyIcon, LockIcon } from "./SecurityFrame";

export interface RecoveryCodesModalProps {
  isOpen: boolean;
  codes: string[];
  onClose: () => void;
}

const ONE_CODE_MARK_MS = 2000;
const ALL_CODES_MARK_MS = 3000;
const ALL = -1;

// The write is not waited for, and a failed one shows nothing: the codes stay on screen either way.
function writeClipboard(text: string) {
  try {
    void navigator.clipboard?.writeText(text).catch(() => {});
  } catch {
    // no clipboard in this context
  }
}

export default function RecoveryCodesModal({ isOpen, codes, onClose }: RecoveryCodesModalProps) {
  // The position of the code copied last, ALL after all of them, or null.
  const [copied, setCopied] = useState<number | null>(null);
  const markTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const box = useDialogFocus(isOpen);

  useEffect(() => {
    if (!isOpen) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [isOpen, onClose]);

  useEffect(() => () => {
    if (markTimer.current !== null) clearTimeout(markTimer.current);
  }, []);

  // One marker at a time: a newer copy restarts the clock, so an older timer cannot clear it early.
  function mark(position: number, ms: number) {
    if (markTimer.current !== null) clearTimeout(markTimer.current);
    setCopied(position);
    markTimer.current = setTimeout(() => {
      markTimer.current = null;
      setCopied(null);
    }, ms);
  }

  function copyOne(position: number) {
    writeClipboard(codes[position]);
    mark(position, ONE_CODE_MARK_MS);
  }

  function copyAll() {
    writeClipboard(codes.join("\n"));
    mark(ALL, ALL_CODES_MARK_MS);
  }

  if (!isOpen) return null;
  return (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/50 p-4"
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        ref={box}
        role="dialog"
        aria-modal="true"
        aria-labelledby="recovery-codes-title"
        className="max-h-full w-full max-w-lg overflow-y-auto rounded-2xl bg-white p-6 text-gray-900 shadow-2xl"
      >
        <div className="mb-2 flex items-center gap-3">
          <LockIcon size={24} className="text-blue-600" />
          <h2 id="recovery-codes-title" className="text-xl font-bold">
            Recovery Codes
          </h2>
        </div>
        <p className="mb-4 text-sm text-gray-600">Save these codes in a secure place. Each code can only be used once.</p>
        <div className="mb-4 rounded-lg border border-yellow-300 bg-yellow-50 px-4 py-3 text-sm text-yellow-900">
          <strong>Warning:</strong> These codes will not be shown again. If you lose both your passphrase and these
          codes, your data cannot be recovered.
        </div>
        <ul className="mb-4 grid grid-cols-2 gap-2" aria-label="Recovery codes">
          {codes.map((code, position) => (
            <li
              key={position}
              className="flex items-center justify-between rounded-lg border border-gray-200 bg-gray-50 px-3 py-2"
            >
              <span className="font-mono text-sm tracking-wide">{code}</span>
              <button
                type="button"
                onClick={() => copyOne(position)}
                title="Copy code"
                aria-label={`Copy code ${code}`}
                className="rounded p-1 text-gray-500 hover:bg-gray-200 hover:text-gray-800"
              >
                {copied === position ? (
                  <CheckIcon size={16} className="text-green-600" />
                ) : (
                  <CopyIcon size={16} />
                )}
              </button>
            </li>
          ))}
        </ul>
        <button
          type="button"
          onClick={copyAll}
          data-autofocus
          className="mb-3 w-full rounded-lg border border-gray-300 px-4 py-2 font-medium text-gray-800 hover:bg-gray-100"
        >
          {copied === ALL ? "Copied!" : "Copy All Codes"}
        </button>
        <div className="flex gap-3">
          <button
            type="button"
            onClick={copyAll}
            className="flex-[2] rounded-lg bg-blue-600 px-4 py-2 font-semibold text-white hover:bg-blue-700"
          >
            Copy &amp; I&apos;ll Store Them Safely
          </button>
          <button
            type="button"
            onClick={onClose}
            className="flex-1 rounded-lg bg-gray-200 px-4 py-2 font-medium text-gray-800 hover:bg-gray-300"
          >
            Close
          </button>
        </div>
      </div>
    </div>
  );
}
