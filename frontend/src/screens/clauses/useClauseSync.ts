import { useCallback, useEffect, useRef, useState } from "react";
import { errorText } from "../../api/invoke";
import * as commands from "../../api/commands";
import type { ClauseConfig } from "../../api/types";
import { useSaveFailure, useSaveQueue } from "../../lib/saveQueue";

export const DELAYED_SAVE_MS = 3000;
const SAVED_SHOWN_MS = 2000;

export type SyncStatus = "idle" | "saving" | "saved";

export interface ClauseSyncOptions {
  trustId: string;
  /** The clause list as the modal holds it now; the delayed save reads it when it runs. */
  latestList: () => ClauseConfig[];
  onTermsUpdated?: (terms: string) => void;
}

/**
 * The clause editor's writes: the list stored and the terms regenerated from it, at once or
 * 3 s after the last text edit, all through one queue, so that the stored terms always follow the
 * latest change even when an earlier save answers late. A pending delayed save is made at once
 * when the trust changes, when the editor is closed, and when the window closes.
 */
export function useClauseSync({ trustId, latestList, onTermsUpdated }: ClauseSyncOptions) {
  const [status, setStatus] = useState<SyncStatus>("idle");
  // The amendment clause's flag is not kept by the queue (the list's saves do not write it).
  const [toggleFailure, setFailure] = useState("");
  const saves = useSaveQueue(DELAYED_SAVE_MS, "the clause configuration");
  const saveFailure = useSaveFailure(saves);
  const latest = useRef(latestList);
  latest.current = latestList;
  const termsUpdated = useRef(onTermsUpdated);
  termsUpdated.current = onTermsUpdated;
  const trust = useRef(trustId);
  trust.current = trustId;

  const regenerate = useCallback(async (id: string) => {
    const terms = await commands.generateTermsCommand({ trustId: id });
    await commands.updateTrustTerms({ trustId: id, terms });
    termsUpdated.current?.(terms);
  }, []);

  const sync = useCallback(
    async (list: ClauseConfig[], logText: string, id: string) => {
      setStatus("saving");
      try {
        await commands.saveTrustClauseConfigs({ trustId: id, clauses: JSON.stringify(list) });
        await regenerate(id);
        setFailure("");
        setStatus("saved");
        setTimeout(() => setStatus("idle"), SAVED_SHOWN_MS);
      } catch (error) {
        console.error(logText, error);
        setStatus("idle");
        // The queue keeps it and sends it again.
        throw error;
      }
    },
    [regenerate],
  );

  // An immediate save leaves a pending delayed one in place.
  const saveNow = useCallback(
    (list: ClauseConfig[]) => {
      const id = trust.current;
      // A list kept after a failure is replaced by the next edit's, which holds the whole list.
      return saves.now(() => sync(list, "Save and sync failed:", id), { keep: true }).catch(() => undefined);
    },
    [saves, sync],
  );

  const saveLater = useCallback(() => {
    const id = trust.current;
    saves.later(async () => {
      const list = latest.current();
      if (list.length > 0) await sync(list, "Debounced save failed:", id);
    });
  }, [saves, sync]);

  // The configuration is not stored: only the amendment clause's flag, then the terms.
  // The last amendment clause toggle that failed, for "Try Again" to send again.
  const failedToggle = useRef<(() => Promise<void>) | null>(null);
  const toggleAmendmentClause = useCallback(
    (clauseId: string, included: boolean, onToggled: () => void) => {
      const id = trust.current;
      const toggle = (): Promise<void> =>
        saves.now(async () => {
          failedToggle.current = toggle;
          try {
            await commands.toggleAmendmentClauseInTerms({ clauseId, isIncluded: included });
          } catch (error) {
            console.error("Failed to toggle amendment clause:", error);
            setFailure(errorText(error));
            return;
          }
          onToggled();
          try {
            await regenerate(id);
            setFailure("");
            failedToggle.current = null;
          } catch (error) {
            console.error("Failed to regenerate terms:", error);
            setFailure(errorText(error));
          }
        });
      return toggle();
    },
    [saves, regenerate],
  );

  // The delayed save of the previous trust was queued with its id, so it is made for that trust.
  useEffect(() => () => void saves.flush(), [trustId, saves]);

  const retry = useCallback(() => {
    if (saves.failure) void saves.retry();
    else void failedToggle.current?.();
  }, [saves]);

  return {
    status,
    failure: saveFailure?.error ?? toggleFailure,
    resending: saveFailure?.resending ?? false,
    retry,
    saveNow,
    saveLater,
    toggleAmendmentClause,
    flush: saves.flush,
  };
}
