import { useEffect, useRef, useState } from "react";
import * as commands from "../../api/commands";
import type { Trust } from "../../api/types";
import FormattedInput from "../../components/FormattedInput";
import { detectTaxIdType, taxIdFormat, type TaxIdType } from "../../lib/formatting";
import { useSaveFailure, useSaveQueue } from "../../lib/saveQueue";
import { useFormSave } from "../../lib/useFormSave";
import SaveFailure, { SaveFailureNote } from "../../components/SaveFailure";
import { check, taxIdSchema } from "../../lib/validation";
import { useAppStore } from "../../stores/appStore";
import { maskValue } from "./detailText";
import { RevealToggle } from "./RevealLine";

const PANEL = "rounded-lg border border-gray-200 bg-white p-6 shadow-sm dark:border-gray-700 dark:bg-gray-800";
const HINT = "mt-1 text-sm text-gray-600 dark:text-gray-400";

export interface TaxIdPanelProps {
  trustId: string;
  taxId: string | null;
  onTaxIdChange: (taxId: string | null) => void;
  onPageError: (text: string | null) => void;
}

export function TaxIdPanel({ trustId, taxId, onTaxIdChange, onPageError }: TaxIdPanelProps) {
  const [revealed, setRevealed] = useState(false);
  const [editing, setEditing] = useState(false);
  const [input, setInput] = useState("");
  const [type, setType] = useState<TaxIdType>("ssn");
  const [inputError, setInputError] = useState<string | null>(null);
  const { failure, saving, run, clear } = useFormSave();

  function openEditor() {
    setRevealed(false);
    setInput("");
    setType(detectTaxIdType(taxId ?? ""));
    setInputError(null);
    setEditing(true);
  }

  function cancel() {
    clear();
    setRevealed(false);
    setEditing(false);
    setInput("");
    setInputError(null);
  }

  async function saveTaxId() {
    const value = input.trim();
    if (value === "") return;
    setInputError(null);
    const result = check(taxIdSchema, { type, value });
    if (!result.success) {
      setInputError(result.issues[0]?.message ?? "Invalid Tax ID");
      return;
    }
    await run(async () => {
      await commands.setTrustTaxId({ trustId, taxId: value });
      onTaxIdChange(await commands.getTrustTaxId({ trustId }));
    }, done);
  }

  function done() {
    onPageError(null);
    setInput("");
    setEditing(false);
  }

  async function clearTaxId() {
    await run(async () => {
      await commands.clearTrustTaxId({ trustId });
      onTaxIdChange(null);
    }, done);
  }

  return (
    <section aria-labelledby="tax-id-heading" className={PANEL}>
      <h2 id="tax-id-heading" className="text-lg font-semibold text-gray-900 dark:text-white">
        Tax Identification Number
      </h2>
      <p className={HINT}>This is used for Certificate of Trust generation. The value is masked for security.</p>

      {!editing ? (
        <div className="mt-4 space-y-3">
          <div className="flex items-center gap-3">
            {taxId ? (
              <>
                <span data-testid="tax-id-value" className="font-mono text-2xl text-gray-900 dark:text-white">
                  {revealed ? taxId : maskValue(taxId, 4)}
                </span>
                <RevealToggle revealed={revealed} onToggle={() => setRevealed(!revealed)} label="Tax ID" />
              </>
            ) : (
              <span data-testid="tax-id-value" className="font-mono text-2xl text-gray-500 dark:text-gray-400">
                Not set
              </span>
            )}
          </div>
          <button type="button" onClick={openEditor} className="rounded-lg bg-blue-600 px-4 py-2 text-white hover:bg-blue-700">
            {taxId ? "Edit" : "Add Tax ID"}
          </button>
        </div>
      ) : (
        <form
          className="mt-4 space-y-4"
          onSubmit={(event) => {
            event.preventDefault();
            void saveTaxId();
          }}
        >
          <fieldset>
            <legend className="mb-1 text-sm font-medium text-gray-700 dark:text-gray-300">ID Type</legend>
            <div className="flex flex-wrap gap-4">
              {(
                [
                  ["ein", "EIN (XX-XXXXXXX)"],
                  ["ssn", "SSN (XXX-XX-XXXX)"],
                ] as const
              ).map(([value, label]) => (
                <label key={value} className="flex items-center gap-2 text-sm text-gray-800 dark:text-gray-200">
                  <input
                    type="radio"
                    name="taxIdType"
                    value={value}
                    checked={type === value}
                    onChange={() => {
                      setType(value);
                      setInput("");
                      setInputError(null);
                    }}
                  />
                  {label}
                </label>
              ))}
            </div>
          </fieldset>
          <div>
            <label htmlFor="tax-id-input" className="mb-1 block text-sm font-medium text-gray-700 dark:text-gray-300">
              Tax ID
            </label>
            <FormattedInput
              id="tax-id-input"
              type="text"
              format={taxIdFormat(type)}
              value={input}
              placeholder={type === "ein" ? "12-3456789" : "123-45-6789"}
              aria-invalid={inputError ? true : undefined}
              aria-describedby={inputError ? "tax-id-error" : undefined}
              onValueChange={(text) => {
                setInputError(null);
                setInput(text);
              }}
              className={`w-full max-w-xs rounded-lg border bg-white px-3 py-2 font-mono text-gray-900 dark:bg-gray-700 dark:text-gray-100 ${
                inputError ? "border-red-500" : "border-gray-300 dark:border-gray-600"
              }`}
            />
            {inputError && (
              <p id="tax-id-error" className="mt-1 text-sm text-red-600 dark:text-red-400">
                {inputError}
              </p>
            )}
          </div>
          {failure && <SaveFailureNote error={failure.error} resending={saving} onRetry={failure.retry} />}
          <div className="flex flex-wrap gap-3">
            <button
              type="submit"
              disabled={saving || input.trim() === ""}
              className="rounded-lg bg-blue-600 px-4 py-2 text-white hover:bg-blue-700 disabled:cursor-not-allowed disabled:opacity-50"
            >
              {saving ? "Saving..." : "Save"}
            </button>
            <button
              type="button"
              onClick={() => void clearTaxId()}
              disabled={saving}
              className="rounded-lg bg-red-600 px-4 py-2 text-white hover:bg-red-700 disabled:opacity-50"
            >
              Clear
            </button>
            <button
              type="button"
              onClick={cancel}
              className="rounded-lg border border-gray-300 px-4 py-2 text-gray-700 hover:bg-gray-100 dark:border-gray-600 dark:text-gray-200 dark:hover:bg-gray-700"
            >
              Cancel
            </button>
          </div>
        </form>
      )}
    </section>
  );
}

const FULL_DAY = /^\d{4}-\d{2}-\d{2}$/;
// While a year is typed digit by digit the input already holds 0002-, 0020-, 0202-...: only a year
// of four significant digits is taken as typed to its end.
const FOUR_DIGIT_YEAR = /^[1-9]\d{3}-\d{2}-\d{2}$/;
// Typed over a stored date, every key gives a complete value (the month, then the day, then each
// digit of the year): the date is stored once the user stops for this long, leaves the field or
// presses Enter, so one edit makes one write and one audit entry.
export const DATE_PAUSE_MS = 1500;

export function storedDay(trust: Trust): string {
  return trust.effective_date ? trust.effective_date.split("T")[0] : "";
}

export function EffectiveDatePanel({ trust, onPageError }: { trust: Trust; onPageError: (text: string | null) => void }) {
  const stored = storedDay(trust);
  const [draft, setDraft] = useState(stored);
  const saves = useSaveQueue(DATE_PAUSE_MS, "the effective date");
  const saveFailure = useSaveFailure(saves);
  // The date last sent, or the stored one: a value equal to it needs no write.
  const known = useRef(stored);

  // The reload after a write must not take back what the user has typed since.
  useEffect(() => {
    known.current = stored;
    if (!saves.pending && !saves.failure) setDraft(stored);
  }, [stored, saves]);

  const store = async (day: string) => {
    const before = known.current;
    known.current = day;
    try {
      await commands.updateTrust({ id: trust.id, effectiveDate: day });
      onPageError(null);
    } catch (error) {
      // Not stored: the same date typed again is sent again, and the queue keeps it.
      known.current = before;
      throw error;
    }
    await useAppStore.getState().fetchTrust(trust.id);
  };

  const commit = () => {
    // An emptied input cannot clear the stored date: it shows the stored date again.
    if (draft === "") {
      saves.cancel();
      setDraft(stored);
      return;
    }
    if (FULL_DAY.test(draft) && draft !== known.current) saves.later(() => store(draft));
    void saves.flush();
  };

  return (
    <section aria-labelledby="effective-date-heading" className={PANEL}>
      <h2 id="effective-date-heading" className="text-lg font-semibold text-gray-900 dark:text-white">
        Effective Date
      </h2>
      <p className={HINT}>The date this trust becomes effective. Used in generated documents.</p>
      <label htmlFor="effective-date-input" className="sr-only">
        Effective Date
      </label>
      <input
        id="effective-date-input"
        type="date"
        value={draft}
        onChange={(event) => {
          const day = event.target.value;
          setDraft(day);
          if (FOUR_DIGIT_YEAR.test(day) && day !== known.current) saves.later(() => store(day));
          else saves.cancel();
        }}
        onKeyDown={(event) => {
          if (event.key === "Enter") commit();
        }}
        onBlur={commit}
        className="mt-4 rounded-lg border border-gray-300 bg-white px-3 py-2 text-gray-900 dark:border-gray-600 dark:bg-gray-700 dark:text-gray-100"
      />
      <SaveFailure failure={saveFailure} onRetry={() => void saves.retry()} className="mt-3" />
    </section>
  );
}
