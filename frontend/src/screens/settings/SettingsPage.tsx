import { useCallback, useEffect, useRef, useState, type FormEvent, type ReactNode } from "react";
import { errorText, open, save } from "../../api/invoke";
import * as commands from "../../api/commands";
import { LoadFailure, useLoad } from "../../components/Loaded";
import PageLayout from "../../components/PageLayout";
import SelectField from "../../components/SelectField";
import { useDialogFocus } from "../../components/useDialogFocus";
import { SaveFailureNote } from "../../components/SaveFailure";
import { useFormSave } from "../../lib/useFormSave";
import { useSingleFlight } from "../../lib/useSingleFlight";
import { useAppStore } from "../../stores/appStore";
import { useSettingsStore } from "../../stores/settingsStore";
import { AUDIT_ROWS_SHOWN, auditBadgeClass, filterAuditLogs, localTime } from "./auditLog";
import { useBackupImport } from "./BackupImport";
import ToggleSwitch from "./ToggleSwitch";
import { useStatus, type Status } from "./useStatus";

export const PRODUCT_SITE = "https://keldravine.app";

const JSON_FILTERS = [{ name: "JSON Files", extensions: ["json"] }];
const TIMEOUT_OPTIONS = [
  { minutes: 0, label: "Disabled" },
  { minutes: 5, label: "5 minutes" },
  { minutes: 10, label: "10 minutes" },
  { minutes: 15, label: "15 minutes" },
];
const SUCCESS_CLEAR_MS = 3000;
const IMPORT_CLEAR_MS = 5000;
const CHANGED_HIDE_MS = 2000;

// Default file names carry the date in UTC.
const todayUtc = () => new Date().toISOString().slice(0, 10);

const inputClass =
  "w-full rounded-lg border border-gray-300 bg-white px-3 py-2 text-gray-900 focus:border-blue-500 focus:outline-none focus:ring-2 focus:ring-blue-500 dark:border-gray-600 dark:bg-gray-700 dark:text-white";
const greyButtonClass =
  "rounded-lg bg-gray-200 px-4 py-2 font-medium text-gray-800 hover:bg-gray-300 disabled:cursor-not-allowed disabled:opacity-50 dark:bg-gray-700 dark:text-gray-100 dark:hover:bg-gray-600";

function Card({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section aria-label={title} className="rounded-lg bg-white p-6 shadow dark:bg-gray-800">
      <h2 className="mb-4 text-lg font-semibold text-gray-900 dark:text-white">{title}</h2>
      {children}
    </section>
  );
}

function SettingRow({ title, line, children }: { title: string; line: string; children: ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-4">
      <div>
        <p className="font-medium text-gray-900 dark:text-white">{title}</p>
        <p className="text-sm text-gray-600 dark:text-gray-400">{line}</p>
      </div>
      {children}
    </div>
  );
}

function Banner({ status, tone, name }: { status: Status; tone: "green" | "blue"; name: string }) {
  if (!status.text) return null;
  const colours = status.failed
    ? "border-red-200 bg-red-50 text-red-800 dark:border-red-800 dark:bg-red-900/40 dark:text-red-200"
    : tone === "green"
      ? "border-green-200 bg-green-50 text-green-800 dark:border-green-800 dark:bg-green-900/40 dark:text-green-200"
      : "border-blue-200 bg-blue-50 text-blue-800 dark:border-blue-800 dark:bg-blue-900/40 dark:text-blue-200";
  return (
    <div role="status" data-banner={name} data-failed={status.failed} className={`rounded-lg border px-4 py-3 ${colours}`}>
      {status.text}
    </div>
  );
}

function PassphraseField({
  id,
  label,
  value,
  onChange,
}: {
  id: string;
  label: string;
  value: string;
  onChange: (value: string) => void;
}) {
  return (
    <div>
      <label htmlFor={id} className="mb-1 block text-sm font-medium text-gray-700 dark:text-gray-300">
        {label}
      </label>
      <input
        id={id}
        type="password"
        autoComplete={id === "current-passphrase" ? "current-password" : "new-password"}
        value={value}
        onChange={(event) => onChange(event.target.value)}
        className={inputClass}
      />
    </div>
  );
}

function PassphraseChange() {
  const changePassphrase = useAppStore((s) => s.changePassphrase);
  const [shown, setShown] = useState(false);
  const [current, setCurrent] = useState("");
  const [next, setNext] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [error, setError] = useState("");
  const [success, setSuccess] = useState("");
  const [changing, setChanging] = useState(false);
  const hideTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const cancelHide = useCallback(() => {
    if (hideTimer.current !== null) {
      clearTimeout(hideTimer.current);
      hideTimer.current = null;
    }
  }, []);
  useEffect(() => cancelHide, [cancelHide]);

  function empty() {
    setCurrent("");
    setNext("");
    setConfirmation("");
  }

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (changing || !current || !next || !confirmation) return;
    cancelHide();
    setError("");
    setSuccess("");
    if (next !== confirmation) {
      setError("New passphrases do not match");
      return;
    }
    if (next.length < 8 || !/[0-9]/.test(next) || !/[^A-Za-z0-9]/.test(next)) {
      setError("New passphrase must be at least 8 characters with a number and symbol");
      return;
    }
    setChanging(true);
    try {
      await changePassphrase(current, next);
      setSuccess("Passphrase changed successfully");
      empty();
      hideTimer.current = setTimeout(() => {
        hideTimer.current = null;
        setShown(false);
        setSuccess("");
      }, CHANGED_HIDE_MS);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setChanging(false);
    }
  }

  if (!shown) {
    return (
      <button
        type="button"
        onClick={() => {
          // A change that ended after Cancel may have left its text behind.
          cancelHide();
          setSuccess("");
          setError("");
          setShown(true);
        }}
        className={`w-full ${greyButtonClass}`}
      >
        Change Passphrase
      </button>
    );
  }
  return (
    <form onSubmit={submit} className="space-y-3" aria-label="Change Passphrase" noValidate>
      <PassphraseField id="current-passphrase" label="Current Passphrase" value={current} onChange={setCurrent} />
      <PassphraseField id="new-passphrase" label="New Passphrase" value={next} onChange={setNext} />
      <PassphraseField
        id="confirm-new-passphrase"
        label="Confirm New Passphrase"
        value={confirmation}
        onChange={setConfirmation}
      />
      {error && (
        <p role="alert" className="text-sm text-red-600 dark:text-red-400">
          {error}
        </p>
      )}
      {success && (
        <p role="status" className="text-sm text-green-700 dark:text-green-400">
          {success}
        </p>
      )}
      <div className="flex gap-3">
        <button
          type="submit"
          disabled={changing || !current || !next || !confirmation}
          className="flex-1 rounded-lg bg-blue-600 px-4 py-2 font-medium text-white hover:bg-blue-700 disabled:cursor-not-allowed disabled:opacity-50"
        >
          {changing ? "Changing..." : "Update Passphrase"}
        </button>
        <button
          type="button"
          onClick={() => {
            cancelHide();
            setShown(false);
            empty();
            setError("");
          }}
          className={greyButtonClass}
        >
          Cancel
        </button>
      </div>
    </form>
  );
}

function SecurityCard() {
  const appLockEnabled = useAppStore((s) => s.appLockEnabled);
  const inactivityTimeout = useAppStore((s) => s.inactivityTimeout);
  const setAppLockEnabled = useAppStore((s) => s.setAppLockEnabled);
  const setInactivityTimeout = useAppStore((s) => s.setInactivityTimeout);
  // The store keeps its value when a command fails; its text is shown here so the switch that
  // did not move is explained, with "Try Again" to send the same change again.
  const { failure, saving, run } = useFormSave();
  const attempt = (work: () => Promise<void>) => void run(work);

  return (
    <Card title="Security">
      <div className="space-y-5">
        <SettingRow title="App Lock" line="Require passphrase to unlock app">
          <ToggleSwitch
            label="App Lock"
            checked={appLockEnabled}
            onToggle={() => attempt(() => setAppLockEnabled(!appLockEnabled))}
          />
        </SettingRow>
        <SettingRow title="Auto-lock Timeout" line="Lock after inactivity">
          <SelectField
            aria-label="Auto-lock Timeout"
            value={inactivityTimeout}
            disabled={!appLockEnabled}
            onChange={(event) => {
              const minutes = Number(event.target.value);
              attempt(() => setInactivityTimeout(minutes));
            }}
            className={`rounded-lg border border-gray-300 bg-white px-3 py-2 text-gray-900 dark:border-gray-600 dark:bg-gray-700 dark:text-white ${
              appLockEnabled ? "" : "cursor-not-allowed opacity-50"
            }`}
          >
            {TIMEOUT_OPTIONS.map(({ minutes, label }) => (
              <option key={minutes} value={minutes}>
                {label}
              </option>
            ))}
          </SelectField>
        </SettingRow>
        {failure && <SaveFailureNote error={failure.error} resending={saving} onRetry={failure.retry} />}
        <PassphraseChange />
      </div>
    </Card>
  );
}

function UnencryptedExportDialog({ onContinue, onCancel }: { onContinue: () => void; onCancel: () => void }) {
  const box = useDialogFocus(true);
  return (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/50 p-4"
      onClick={(event) => {
        if (event.target === event.currentTarget) onCancel();
      }}
    >
      <div
        ref={box}
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="unencrypted-export-title"
        className="w-full max-w-md rounded-lg bg-white p-6 shadow-xl dark:bg-gray-800"
      >
        <h2 id="unencrypted-export-title" className="mb-3 text-lg font-semibold text-gray-900 dark:text-white">
          Export Unencrypted Backup
        </h2>
        <p className="mb-3 text-gray-700 dark:text-gray-300">
          This will export all trust data with PII fields (names, addresses, SSNs) in plaintext.
        </p>
        <p className="mb-6 text-sm text-red-600 dark:text-red-400">
          Warning: The exported file contains sensitive information. Handle it securely and delete after use.
        </p>
        <div className="flex justify-end gap-3">
          <button type="button" onClick={onCancel} data-autofocus className={greyButtonClass}>
            Cancel
          </button>
          <button
            type="button"
            onClick={onContinue}
            className="rounded-lg bg-yellow-500 px-4 py-2 font-medium text-gray-900 hover:bg-yellow-600"
          >
            Continue Export
          </button>
        </div>
      </div>
    </div>
  );
}

function AuditLogCard() {
  const [filter, setFilter] = useState("");
  const log = useLoad(async () => {
    try {
      return await commands.getAuditLogs({ trustId: null, limit: 100 });
    } catch (error) {
      console.error("Failed to load audit logs:", error);
      throw error;
    }
  }, []);

  const listed = filterAuditLogs(log.value ?? [], filter).slice(0, AUDIT_ROWS_SHOWN);
  return (
    <Card title="Audit Log">
      <input
        type="text"
        aria-label="Filter logs"
        placeholder="Filter logs..."
        value={filter}
        onChange={(event) => setFilter(event.target.value)}
        className={`mb-3 ${inputClass}`}
      />
      <div className="max-h-64 overflow-y-auto rounded border border-gray-200 dark:border-gray-700" tabIndex={0} aria-label="Audit entries">
        {log.status.state === "loading" ? (
          <p className="p-4 text-center text-gray-600 dark:text-gray-400">Loading...</p>
        ) : log.status.state === "failed" ? (
          <LoadFailure error={log.status.error} onRetry={log.retry} className="m-3" />
        ) : listed.length === 0 ? (
          <p className="p-4 text-center text-gray-600 dark:text-gray-400">No audit logs found</p>
        ) : (
          // A fixed layout lets long details end in an ellipsis instead of widening the table.
          <table className="w-full table-fixed text-left text-sm">
            <thead className="sticky top-0 bg-gray-50 text-gray-700 dark:bg-gray-700 dark:text-gray-200">
              <tr>
                <th className="w-44 px-3 py-2 font-medium">Time</th>
                <th className="w-40 px-3 py-2 font-medium">Action</th>
                <th className="px-3 py-2 font-medium">Details</th>
              </tr>
            </thead>
            <tbody className="divide-y divide-gray-100 text-gray-800 dark:divide-gray-700 dark:text-gray-200">
              {listed.map((entry) => (
                <tr key={entry.id}>
                  <td className="px-3 py-2">{localTime(entry.timestamp)}</td>
                  <td className="px-3 py-2">
                    <span className={`rounded px-2 py-0.5 text-xs font-medium ${auditBadgeClass(entry.action)}`}>
                      {entry.action}
                    </span>
                  </td>
                  <td className="max-w-xs truncate px-3 py-2" title={entry.details}>
                    {entry.details}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </div>
      <button type="button" onClick={log.retry} className={`mt-3 text-sm ${greyButtonClass}`}>
        Refresh
      </button>
    </Card>
  );
}

export default function SettingsPage() {
  const autoSave = useSettingsStore((s) => s.autoSave);
  const toggleAutoSave = useSettingsStore((s) => s.toggleAutoSave);
  const hasPassphrase = useAppStore((s) => s.hasPassphrase);
  const [exportStatus, showExport] = useStatus();
  const [importStatus, showImport] = useStatus();
  const [unencryptedStatus, showUnencrypted] = useStatus();
  const [confirmingUnencrypted, setConfirmingUnencrypted] = useState(false);
  const [importing, runImport] = useSingleFlight();
  const [importBackupFile, backupPassphraseDialog] = useBackupImport();

  async function exportBackup() {
    try {
      const path = await save({
        title: "Save Backup",
        defaultPath: `keldravine-backup-${todayUtc()}.json`,
        filters: JSON_FILTERS,
      });
      if (!path) return;
      await commands.exportFullBackup({ outputPath: path });
      showExport("Backup saved successfully!", { clearAfterMs: SUCCESS_CLEAR_MS });
    } catch (error) {
      showExport(`Export failed: ${errorText(error)}`, { failed: true });
    }
  }

  // Each import merges the file's trusts in under new ids, so one click imports once.
  const importBackup = () =>
    runImport(async () => {
      try {
        const path = await open({ title: "Select Backup File", filters: JSON_FILTERS, multiple: false });
        if (!path) return;
        showImport("Importing...");
        const result = await importBackupFile(path);
        if (!result) {
          showImport("");
          return;
        }
        let text = `Imported ${result.imported} trust(s) successfully.`;
        if (result.errors && result.errors.length > 0) text += ` Errors: ${result.errors.join(", ")}`;
        showImport(text, { clearAfterMs: IMPORT_CLEAR_MS });
      } catch (error) {
        showImport(`Import failed: ${errorText(error)}`, { failed: true });
      }
    });

  async function exportUnencrypted() {
    setConfirmingUnencrypted(false);
    try {
      const path = await save({
        title: "Save Unencrypted Backup",
        defaultPath: `keldravine-unencrypted-backup-${todayUtc()}.json`,
        filters: JSON_FILTERS,
      });
      if (!path) return;
      await useAppStore.getState().exportUnencryptedBackup(path);
      showUnencrypted("Unencrypted backup saved successfully!", { clearAfterMs: SUCCESS_CLEAR_MS });
    } catch (error) {
      showUnencrypted(`Export failed: ${errorText(error)}`, { failed: true });
    }
  }

  return (
    <PageLayout title="Settings">
      <div className="max-w-2xl space-y-6">
        <Banner status={exportStatus} tone="green" name="export" />
        {/* A long report scrolls within its box. */}
        {importStatus.text && (
          <div data-scroll="import" className="max-h-48 overflow-y-auto rounded-lg">
            <Banner status={importStatus} tone="blue" name="import" />
          </div>
        )}

        <Card title="App Preferences">
          <SettingRow title="Auto-save" line="Automatically save changes">
            <ToggleSwitch label="Auto-save" checked={autoSave} onToggle={toggleAutoSave} />
          </SettingRow>
        </Card>

        {hasPassphrase && <SecurityCard />}

        <Card title="Data Management">
          <div className="space-y-3">
            <button type="button" onClick={() => void exportBackup()} className={`w-full ${greyButtonClass}`}>
              Export Data (JSON)
            </button>
            <button type="button" onClick={() => void importBackup()} disabled={importing} className={`w-full ${greyButtonClass}`}>
              Import Data (JSON)
            </button>
            <div className="border-t border-gray-200 pt-3 dark:border-gray-700">
              <button
                type="button"
                onClick={() => setConfirmingUnencrypted(true)}
                className="w-full rounded-lg bg-yellow-500 px-4 py-2 font-medium text-gray-900 hover:bg-yellow-600"
              >
                Export Unencrypted Backup (sensitive data readable)
              </button>
              {unencryptedStatus.text && (
                <p
                  role="status"
                  data-banner="unencrypted"
                  data-failed={unencryptedStatus.failed}
                  className={`mt-2 rounded px-3 py-2 text-sm ${
                    unencryptedStatus.failed
                      ? "bg-red-50 text-red-800 dark:bg-red-900/40 dark:text-red-200"
                      : "bg-green-50 text-green-800 dark:bg-green-900/40 dark:text-green-200"
                  }`}
                >
                  {unencryptedStatus.text}
                </p>
              )}
            </div>
          </div>
        </Card>

        <AuditLogCard />

        <Card title="About Keldravine">
          <p className="mb-2 text-gray-700 dark:text-gray-300">
            Keldravine keeps the records of your trusts on this computer: their parties and property, their terms and
            amendments, with personal details encrypted under your passphrase.
          </p>
          <p className="text-gray-700 dark:text-gray-300">
            For updates and news, visit{" "}
            <a
              href={PRODUCT_SITE}
              target="_blank"
              rel="noopener noreferrer"
              className="text-blue-700 underline hover:text-blue-900 dark:text-blue-300 dark:hover:text-blue-200"
            >
              {PRODUCT_SITE.replace("https://", "")}
            </a>
            .
          </p>
        </Card>
      </div>
      {backupPassphraseDialog}
      {confirmingUnencrypted && (
        <UnencryptedExportDialog onContinue={() => void exportUnencrypted()} onCancel={() => setConfirmingUnencrypted(false)} />
      )}
    </PageLayout>
  );
}
