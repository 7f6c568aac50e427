import { useEffect, useState } from "react";
import { errorText } from "../../api/invoke";
import * as commands from "../../api/commands";
import { useDialogFocus } from "../../components/useDialogFocus";

export const ASSET_TYPE_LABELS: Readonly<Record<string, string>> = {
  real_estate: "Real Estate",
  bank_account: "Bank Account",
  investment: "Investment Account",
  vehicle: "Vehicle",
  personal_property: "Personal Property",
  business_interest: "Business Interest",
  insurance: "Insurance",
  other: "Other",
  custom: "Custom",
};

export const COPIED_MS = 2000;

export interface TransferWordingModalProps {
  trustId: string;
  assetName: string;
  assetType: string;
  onClose: () => void;
}

// Clipboard access can be refused (no secure context, no permission); the selection copy still works.
async function copyText(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    // Selecting the text area takes the focus; it goes back to the button afterwards.
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const area = document.createElement("textarea");
    area.value = text;
    area.setAttribute("readonly", "");
    area.style.position = "fixed";
    area.style.opacity = "0";
    document.body.appendChild(area);
    area.select();
    document.execCommand("copy");
    document.body.removeChild(area);
    previous?.focus();
  }
}

export default function TransferWordingModal({ trustId, assetName, assetType, onClose }: TransferWordingModalProps) {
  const [wording, setWording] = useState<string | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const box = useDialogFocus(true);

  useEffect(() => {
    let live = true;
    setLoading(true);
    setError(null);
    commands.generateTransferWording({ trustId, assetType })
      .then((text) => live && setWording(text))
      .catch((failure) => live && setError(errorText(failure)))
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [trustId, assetType]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [onClose]);

  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copied]);

  async function copy() {
    if (wording === null) return;
    await copyText(wording);
    setCopied(true);
  }

  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/60 p-4">
      <div
        ref={box}
        role="dialog"
        aria-modal="true"
        aria-labelledby="transfer-wording-heading"
        className="flex max-h-full w-full max-w-2xl flex-col rounded-lg bg-white shadow-xl dark:bg-gray-800"
      >
        <div className="flex items-start justify-between gap-4 border-b border-gray-200 p-5 dark:border-gray-700">
          <div className="min-w-0">
            <h2 id="transfer-wording-heading" className="text-lg font-semibold text-gray-900 dark:text-white">
              Asset Transfer Wording
            </h2>
            <p className="break-words text-sm text-gray-600 dark:text-gray-300">
              {assetName} — {ASSET_TYPE_LABELS[assetType] ?? assetType}
            </p>
          </div>
          <button
            type="button"
            onClick={onClose}
            aria-label="Close dialog"
            className="rounded px-2 text-2xl leading-none text-gray-500 hover:bg-gray-100 hover:text-gray-800 dark:text-gray-400 dark:hover:bg-gray-700 dark:hover:text-gray-100"
          >
            ×
          </button>
        </div>
        <div className="min-h-0 overflow-y-auto p-5">
          {loading ? (
            <p className="text-gray-600 dark:text-gray-300">Generating transfer wording...</p>
          ) : error !== null ? (
            <div role="alert" className="rounded-lg border border-red-300 bg-red-50 p-4 text-red-800 dark:border-red-800 dark:bg-red-950/50 dark:text-red-200">
              {error}
            </div>
          ) : (
            <p data-testid="transfer-wording-text" className="whitespace-pre-wrap break-words rounded-lg bg-gray-100 p-4 text-sm text-gray-800 dark:bg-gray-900 dark:text-gray-100">
              {wording}
            </p>
          )}
        </div>
        {!loading && error === null && (
          <div className="flex justify-end gap-3 border-t border-gray-200 p-5 dark:border-gray-700">
            <button type="button" onClick={() => void copy()} className="rounded-lg bg-blue-600 px-4 py-2 text-white hover:bg-blue-700">
              {copied ? "Copied! ✓" : "Copy to Clipboard"}
            </button>
            <button
              type="button"
              onClick={onClose}
              className="rounded-lg border border-gray-300 px-4 py-2 text-gray-700 hover:bg-gray-100 dark:border-gray-600 dark:text-gray-200 dark:hover:bg-gray-700"
            >
              Close
            </button>
          </div>
        )}
      </div>
    </div>
  );
}
