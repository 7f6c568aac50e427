import { useState } from "react";
import { errorText } from "../../api/invoke";
import * as commands from "../../api/commands";
import { fillWordingDate } from "../entities/entityForm";

export interface TransferWordingSectionProps {
  trustId: string;
  /** The selected asset type: for a custom asset the value custom, not its custom text. */
  assetType: string;
  wording: string;
  effectiveDate: string;
  onWordingChange: (wording: string) => void;
  onEffectiveDateChange: (day: string) => void;
  onError: (text: string) => void;
}

export default function TransferWordingSection({
  trustId,
  assetType,
  wording,
  effectiveDate,
  onWordingChange,
  onEffectiveDateChange,
  onError,
}: TransferWordingSectionProps) {
  const [generating, setGenerating] = useState(false);

  async function generate() {
    setGenerating(true);
    try {
      onWordingChange(await commands.generateTransferWording({ trustId, assetType }));
    } catch (error) {
      onError(errorText(error));
    } finally {
      setGenerating(false);
    }
  }

  function changeDate(day: string) {
    onEffectiveDateChange(day);
    if (wording !== "" && day !== "") onWordingChange(fillWordingDate(wording, day));
  }

  return (
    <div className="space-y-2">
      <button
        type="button"
        onClick={() => void generate()}
        disabled={generating}
        className="rounded-lg bg-green-700 px-3 py-2 text-sm text-white hover:bg-green-800 disabled:opacity-60"
      >
        + Generate Transfer Wording
      </button>
      {wording !== "" && (
        <div className="space-y-2 rounded-lg border border-green-300 bg-green-50 p-3 dark:border-green-800 dark:bg-green-950/40">
          <div className="flex items-center justify-between gap-2">
            <h4 className="text-sm font-semibold text-gray-800 dark:text-gray-100">Transfer Wording (Editable)</h4>
            <button
              type="button"
              onClick={() => onWordingChange("")}
              className="rounded px-2 py-1 text-sm text-red-700 hover:bg-red-100 dark:text-red-300 dark:hover:bg-red-900/40"
            >
              ✕ Clear
            </button>
          </div>
          <div className="flex items-center gap-2">
            <label htmlFor="wording-effective-date" className="text-xs font-medium text-gray-700 dark:text-gray-300">
              Effective Date
            </label>
            <input
              id="wording-effective-date"
              type="date"
              value={effectiveDate}
              onChange={(event) => changeDate(event.target.value)}
              className="rounded border border-gray-300 bg-white px-2 py-1 text-xs text-gray-900 dark:border-gray-600 dark:bg-gray-700 dark:text-gray-100"
            />
          </div>
          <textarea
            aria-label="Transfer Wording"
            rows={3}
            value={wording}
            placeholder="Transfer wording will appear here..."
            onChange={(event) => onWordingChange(event.target.value)}
            className="w-full rounded-lg border border-gray-300 bg-white px-3 py-2 text-sm text-gray-900 dark:border-gray-600 dark:bg-gray-700 dark:text-gray-100"
          />
        </div>
      )}
    </div>
  );
}
