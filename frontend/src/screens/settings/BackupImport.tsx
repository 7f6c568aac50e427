import { useCallback, useId, useRef, useState, type FormEvent, type ReactNode } from "react";
import { errorText } from "../../api/invoke";
import * as commands from "../../api/commands";
import type { ImportReport } from "../../api/replies";
import { useDialogFocus } from "../../components/useDialogFocus";
import { inputClass, labelClass } from "../wizard/fields";

// The import's refusals of a file whose personal values open only with the passphrase it was made under.
export const PASSPHRASE_NEEDED = "The backup passphrase is needed";
export const PASSPHRASE_INCORRECT = "The backup passphrase is incorrect";

function BackupPassphraseDialog({
  problem,
  onSubmit,
  onCancel,
}: {
  problem: string;
  onSubmit: (passphrase: string) => void;
  onCancel: () => void;
}) {
  const box = useDialogFocus(true);
  const id = useId();
  const [passphrase, setPassphrase] = useState("");

  function submit(event: FormEvent) {
    event.preventDefault();
    if (passphrase) onSubmit(passphrase);
  }

  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/50 p-4">
      <div
        ref={box}
        role="dialog"
        aria-modal="true"
        aria-labelledby={`${id}-title`}
        aria-describedby={`${id}-line`}
        onKeyDown={(event) => {
          if (event.key === "Escape") onCancel();
        }}
        className="w-full max-w-md rounded-lg bg-white p-6 shadow-xl dark:bg-gray-800"
      >
        <form onSubmit={submit}>
          <h2 id={`${id}-title`} className="mb-3 text-lg font-semibold text-gray-900 dark:text-white">
            Backup Passphrase
          </h2>
          <p id={`${id}-line`} className="mb-4 text-gray-700 dark:text-gray-300">
            This backup was made under another passphrase. Enter the passphrase it was made with to read its
            personal details.
          </p>
          <label htmlFor={`${id}-passphrase`} className={labelClass}>
            Backup passphrase
          </label>
          <input
            id={`${id}-passphrase`}
            type="password"
            autoComplete="off"
            value={passphrase}
            onChange={(event) => setPassphrase(event.target.value)}
            className={inputClass}
          />
          {problem && (
            <p role="alert" className="mt-2 text-sm text-red-700 dark:text-red-300">
              {problem}
            </p>
          )}
          <div className="mt-6 flex justify-end gap-3">
            <button
              type="button"
              onClick={onCancel}
              className="rounded-lg px-4 py-2 text-gray-700 hover:bg-gray-100 dark:text-gray-200 dark:hover:bg-gray-700"
            >
              Cancel
            </button>
            <button
              type="submit"
              disabled={!passphrase}
              className="rounded-lg bg-blue-600 px-4 py-2 font-medium text-white hover:bg-blue-700 disabled:cursor-not-allowed disabled:opacity-50"
            >
              Import
            </button>
          </div>
        </form>
      </div>
    </div>
  );
}

/**
 * The import of a backup file, asking for the backup's passphrase when the file needs one (again,
 * with the refusal shown, after a wrong one). Answers the report, or null when the user cancelled.
 */
export function useBackupImport(): [(backupPath: string) => Promise<ImportReport | null>, ReactNode] {
  const [asking, setAsking] = useState<{ problem: string } | null>(null);
  const answer = useRef<(passphrase: string | null) => void>(() => {});

  const ask = useCallback(
    (problem: string) =>
      new Promise<string | null>((resolve) => {
        answer.current = (passphrase) => {
          setAsking(null);
          resolve(passphrase);
        };
        setAsking({ problem });
      }),
    [],
  );

  const importBackup = useCallback(
    async (backupPath: string) => {
      let backupPassphrase: string | null = null;
      for (;;) {
        try {
          return await commands.importFullBackup({ backupPath, backupPassphrase });
        } catch (error) {
          const text = errorText(error);
          if (text !== PASSPHRASE_NEEDED && text !== PASSPHRASE_INCORRECT) throw error;
          backupPassphrase = await ask(text === PASSPHRASE_INCORRECT ? text : "");
          if (backupPassphrase === null) return null;
        }
      }
    },
    [ask],
  );

  const dialog = asking && (
    <BackupPassphraseDialog
      problem={asking.problem}
      onSubmit={(passphrase) => answer.current(passphrase)}
      onCancel={() => answer.current(null)}
    />
  );
  return [importBackup, dialog];
}
