import { useRef, useState } from "react";
import { Link, useParams } from "react-router";
import { errorText } from "../../api/invoke";
import * as commands from "../../api/commands";
import ConfirmDialog, { useConfirm } from "../../components/ConfirmDialog";
import Loaded, { LoadingText, useLoad } from "../../components/Loaded";
import { maskDigitsTail } from "../../lib/formatting";
import { useSingleFlight } from "../../lib/useSingleFlight";
import { useAppStore } from "../../stores/appStore";

const MASKED_FIELDS = ["email", "phone", "address", "city", "state", "zip"] as const;

export default function GrantorVersionsPage() {
  const { trustId = "", grantorId = "" } = useParams();
  const [error, setError] = useState<string | null>(null);
  const [revealed, setRevealed] = useState<ReadonlySet<string>>(new Set());
  const pendingRestore = useRef<string | null>(null);
  const { confirm, confirmState, cancel } = useConfirm();
  const [restoring, runRestore] = useSingleFlight();

  const list = useLoad(async () => {
    try {
      return await commands.getGrantorVersions({ grantorId, entityType: "grantor" });
    } catch (failure) {
      console.error("Failed to load versions:", failure);
      throw failure;
    }
  }, [grantorId]);
  const versions = list.value ?? [];

  function toggle(key: string) {
    setRevealed((current) => {
      const next = new Set(current);
      if (next.has(key)) next.delete(key);
      else next.add(key);
      return next;
    });
  }

  async function restore(versionId: string) {
    pendingRestore.current = versionId;
    await confirm("Restore this version? The current grantor data will be overwritten.");
    const id = pendingRestore.current;
    pendingRestore.current = null;
    if (id === null) return;
    // Each restore first stores the current details as a new version: one confirmation, one.
    await runRestore(async () => {
      setError(null);
      try {
        await commands.restoreGrantorVersion({ versionId: id });
      } catch (failure) {
        console.error("Failed to restore version:", failure);
        setError(errorText(failure));
        return;
      }
      await list.reload();
      // The restore rewrote the grantor and may have regenerated the terms: the trust and its
      // lists are read again, so the detail page does not open on the old ones.
      const { fetchTrust, fetchEntities } = useAppStore.getState();
      await Promise.all([fetchTrust(trustId), fetchEntities(trustId)]);
    });
  }

  return (
    <div className="space-y-4">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <h2 className="text-xl font-semibold text-gray-900 dark:text-white">Grantor Version History</h2>
        <Link to={`/trusts/${trustId}`} className="text-blue-700 hover:underline dark:text-blue-300">
          Back to Trust
        </Link>
      </div>
      {error !== null && (
        <div role="alert" className="rounded-lg border border-red-300 bg-red-50 p-4 text-red-800 dark:border-red-800 dark:bg-red-950/50 dark:text-red-200">
          {error}
        </div>
      )}
      <Loaded status={list.status} onRetry={list.retry} loading={<LoadingText />}>
        {() => versions.length === 0 ? (
          <p className="text-gray-600 dark:text-gray-400">No versions yet.</p>
        ) : (
          <ul className="space-y-3">
            {versions.map((version) => (
              <li
                key={version.id}
                aria-label={`Version ${version.version}`}
                className="flex flex-wrap items-start justify-between gap-3 rounded-lg border border-gray-200 bg-white p-4 shadow-sm dark:border-gray-700 dark:bg-gray-800"
              >
                <div className="min-w-0 space-y-1 text-sm text-gray-700 dark:text-gray-300">
                  <h3 className="text-base font-semibold text-gray-900 dark:text-white">Version {version.version}</h3>
                  <p className="text-xs text-gray-500 dark:text-gray-400">{new Date(version.created_at).toLocaleString()}</p>
                  {version.name && <p className="font-medium text-gray-900 dark:text-gray-100">{version.name}</p>}
                  {MASKED_FIELDS.map((field) => {
                    const value = version[field];
                    if (!value) return null;
                    const key = `${version.id}-${field}`;
                    const shown = revealed.has(key);
                    return (
                      <p key={field} className="flex min-w-0 items-center gap-2">
                        <span className="shrink-0">{field}:</span>
                        <span className="min-w-0 break-all font-mono">{shown ? value : maskDigitsTail(value, 4)}</span>
                        <button
                          type="button"
                          onClick={() => toggle(key)}
                          title="Toggle reveal"
                          aria-label={`Toggle reveal of ${field} in version ${version.version}`}
                          aria-pressed={shown}
                          className="rounded px-1 hover:bg-gray-100 dark:hover:bg-gray-700"
                        >
                          {shown ? "🙈" : "👁️"}
                        </button>
                      </p>
                    );
                  })}
                  {version.conditions && <p>Conditions: {version.conditions}</p>}
                </div>
                <button
                  type="button"
                  onClick={() => void restore(version.id)}
                  disabled={restoring}
                  className="rounded-lg border border-blue-600 px-3 py-1 text-sm text-blue-700 hover:bg-blue-50 disabled:cursor-not-allowed disabled:opacity-50 dark:border-blue-400 dark:text-blue-300 dark:hover:bg-blue-900/40"
                >
                  Restore
                </button>
              </li>
            ))}
          </ul>
        )}
      </Loaded>
      <ConfirmDialog
        isOpen={confirmState !== null}
        title="Restore Version"
        message={confirmState?.message ?? ""}
        confirmText="Restore"
        onConfirm={() => confirmState?.onConfirm()}
        onCancel={() => {
          pendingRestore.current = null;
          cancel();
        }}
      />
    </div>
  );
}
