import { useCallback, useEffect, useRef, useState } from "react";
import { errorText, save } from "../../api/invoke";
import * as commands from "../../api/commands";
import { CheckCircleIcon } from "../../components/icons";
import { failedLoad, LOADED, LOADING, LoadFailure, LoadingText, type LoadStatus } from "../../components/Loaded";
import MessageDialog, { type MessageKind } from "../../components/MessageDialog";
import SaveFailure from "../../components/SaveFailure";
import { useSaveFailure, useSaveQueue } from "../../lib/saveQueue";
import { useSettingsStore } from "../../stores/settingsStore";
import ClauseEditorModal from "../clauses/ClauseEditorModal";
import VariableEditor from "../variables/VariableEditor";
import VariablesPanel from "../variables/VariablesPanel";
import { ExportRevealDialog, TaxIdRevealDialog } from "./RevealDialogs";
import { CERTIFICATE_POWERS, DEFAULT_POWERS, EXPORTS, type ExportKind, exportTimestamp, togglePower } from "./exportFiles";

export interface TrustDocumentPanelProps {
  trustId: string;
  /** Absent: both sections show; given: a flag left out counts as off. */
  showSections?: { documentEditor?: boolean; exportButtons?: boolean };
}

export const AUTO_SAVE_MS = 3000;
const SAVED_SHOWN_MS = 2000;

type Mode = "viewing" | "editing" | "previewing";
type SaveStatus = "idle" | "saving" | "saved";

interface Message {
  open: boolean;
  title: string;
  message: string;
  icon: MessageKind;
}

// The stored terms when there are any, otherwise freshly generated ones (shown, not stored). When
// neither can be had the load fails: the panel must not show (and the editor must not start from)
// an empty text that the trust does not have.
async function loadTerms(trustId: string): Promise<string> {
  try {
    const trust = await commands.getTrust({ id: trustId });
    if (trust.terms && trust.terms.trim() !== "") return trust.terms;
  } catch (error) {
    console.error("Failed to load saved terms:", error);
  }
  try {
    return await commands.generateTermsCommand({ trustId });
  } catch (error) {
    console.error("Failed to generate terms:", error);
    throw error;
  }
}

const button = "rounded-lg px-3 py-1.5 text-sm font-medium text-white disabled:cursor-not-allowed disabled:opacity-50";

export default function TrustDocumentPanel({ trustId, showSections }: TrustDocumentPanelProps) {
  const showDocument = showSections ? !!showSections.documentEditor : true;
  const showExports = showSections ? !!showSections.exportButtons : true;

  const autoSaveRef = useRef(true);
  const [terms, setTermsState] = useState("");
  const termsRef = useRef("");
  const [termsLoad, setTermsLoad] = useState<LoadStatus>(LOADING);
  const [loadRun, setLoadRun] = useState(0);
  const [saveStatus, setSaveStatus] = useState<SaveStatus>("idle");
  const [mode, setMode] = useState<Mode>("viewing");
  const [previewText, setPreviewText] = useState("");
  const [saving, setSaving] = useState(false);
  const [exporting, setExporting] = useState(false);
  const [includeAssets, setIncludeAssets] = useState(false);
  const [includeDocuments, setIncludeDocuments] = useState(false);
  const [powers, setPowers] = useState<string[]>(DEFAULT_POWERS);
  const [revealOpen, setRevealOpen] = useState(false);
  const [taxIdOpen, setTaxIdOpen] = useState(false);
  const [clausesOpen, setClausesOpen] = useState(false);
  const [variablesOpen, setVariablesOpen] = useState(false);
  const pendingExport = useRef<ExportKind | null>(null);
  const [message, setMessage] = useState<Message>({ open: false, title: "", message: "", icon: "info" });

  const setTerms = useCallback((text: string) => {
    termsRef.current = text;
    setTermsState(text);
  }, []);

  // The setting is read once, when the panel is first shown.
  useEffect(() => {
    autoSaveRef.current = useSettingsStore.getState().autoSave;
  }, []);

  // The auto-save and the Save button share one queue, so the window's close waits for either.
  const saves = useSaveQueue(AUTO_SAVE_MS, "the trust document");
  const saveFailure = useSaveFailure(saves);

  const runAutoSave = useCallback(async (id: string) => {
    setSaveStatus("saving");
    try {
      await commands.updateTrustTerms({ trustId: id, terms: termsRef.current });
      setSaveStatus("saved");
      setTimeout(() => setSaveStatus("idle"), SAVED_SHOWN_MS);
    } catch (error) {
      console.error("Debounced terms save failed:", error);
      setSaveStatus("idle");
      // The queue keeps it and sends it again.
      throw error;
    }
  }, []);

  // Leaving for another trust makes the pending auto-save of this one at once.
  useEffect(() => {
    let stale = false;
    setTermsLoad(LOADING);
    loadTerms(trustId).then(
      (text) => {
        if (stale) return;
        setTerms(text);
        setTermsLoad(LOADED);
      },
      (error) => {
        if (!stale) setTermsLoad(failedLoad(error));
      },
    );
    return () => {
      stale = true;
      void saves.flush();
    };
  }, [trustId, setTerms, saves, loadRun]);

  const onEdit = (text: string) => {
    setTerms(text);
    if (!autoSaveRef.current) return;
    const id = trustId;
    saves.later(() => runAutoSave(id));
  };

  const closeMessage = useCallback(() => setMessage((m) => ({ ...m, open: false })), []);
  const show = (title: string, text: string, icon: MessageKind) => setMessage({ open: true, title, message: text, icon });

  const preview = async () => {
    try {
      setPreviewText(await commands.generateTermsPreviewCommand({ trustId }));
      setMode("previewing");
    } catch (error) {
      console.error("Failed to generate preview:", error);
    }
  };

  const saveTerms = async () => {
    setSaving(true);
    try {
      // This write takes the latest text: an auto-save still waiting would only write it again.
      saves.cancel();
      await saves.now(() => commands.updateTrustTerms({ trustId, terms: termsRef.current }), { keep: true });
      setMode("viewing");
      show("Saved", "Terms saved successfully!", "success");
    } catch (error) {
      show("Save Failed", `Failed to save terms: ${errorText(error)}`, "error");
    } finally {
      setSaving(false);
    }
  };

  // Cancel drops the unsaved edits: the pending auto-save goes first, then the stored text is
  // loaded again, and shown as a failure if it cannot be.
  const cancel = () => {
    saves.cancel();
    setMode("viewing");
    setLoadRun((run) => run + 1);
  };

  // The export buttons are disabled while an export runs, which takes the focus off the one that
  // was pressed; when no message took it meanwhile, it goes back there.
  const exportControl = useRef<HTMLElement | null>(null);
  useEffect(() => {
    const control = exportControl.current;
    if (exporting || !control) return;
    exportControl.current = null;
    const active = document.activeElement;
    if ((!active || active === document.body) && control.isConnected) control.focus();
  }, [exporting]);

  const runExport = async (kind: ExportKind) => {
    const spec = EXPORTS[kind];
    exportControl.current = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    setExporting(true);
    try {
      const path = await save({
        title: spec.title,
        defaultPath: spec.fileName(exportTimestamp()),
        filters: [spec.filter],
      });
      if (!path) return;
      await spec.run({ trustId, outputPath: path, includeAssets, includeDocuments, selectedPowers: powers });
      show("Export Complete", spec.success, "success");
    } catch (error) {
      console.error(spec.log, error);
      show("Export Failed", spec.failurePrefix + errorText(error), "error");
    } finally {
      setExporting(false);
    }
  };

  const startExport = (kind: ExportKind) => {
    pendingExport.current = kind;
    if (kind === "certificate") setTaxIdOpen(true);
    else setRevealOpen(true);
  };

  // An export runs only with the reveal setting the user chose: a failed switch stops it.
  const onRevealChoice = async (reveal: boolean) => {
    setRevealOpen(false);
    setTaxIdOpen(false);
    const kind = pendingExport.current;
    pendingExport.current = null;
    if (!kind) return;
    try {
      await commands.setExportReveal({ reveal });
    } catch (error) {
      console.error("Failed to set reveal state:", error);
      show("Export Failed", EXPORTS[kind].failurePrefix + errorText(error), "error");
      return;
    }
    await runExport(kind);
  };

  const closeReveal = () => {
    pendingExport.current = null;
    setRevealOpen(false);
    setTaxIdOpen(false);
  };

  return (
    <section data-panel="trust-document" data-trust-id={trustId} data-mode={mode} className="space-y-6">
      {showDocument && (
        <div className="rounded-lg border border-gray-200 bg-white p-4 dark:border-gray-700 dark:bg-gray-800">
          <div className="mb-3 flex flex-wrap items-center gap-2">
            <h3 className="mr-auto text-lg font-semibold text-gray-900 dark:text-white">Trust Document</h3>
            {saveStatus === "saving" && (
              <span className="flex items-center gap-1 text-sm text-gray-600 dark:text-gray-300" data-autosave="saving">
                <span
                  aria-hidden="true"
                  className="inline-block h-3 w-3 animate-spin rounded-full border-2 border-blue-500 border-t-transparent"
                />
                Auto-saving...
              </span>
            )}
            {saveStatus === "saved" && (
              <span className="flex items-center gap-1 text-sm text-green-700 dark:text-green-400" data-autosave="saved">
                <CheckCircleIcon size={14} /> Saved
              </span>
            )}
            <button type="button" onClick={() => setClausesOpen(true)} className={`${button} bg-indigo-600 hover:bg-indigo-700`}>
              +/- Clauses
            </button>
            <button
              type="button"
              onClick={() => setVariablesOpen(true)}
              title="View available variables"
              className="rounded-lg border border-gray-300 px-3 py-1.5 text-sm font-medium text-gray-700 hover:bg-gray-100 dark:border-gray-600 dark:text-gray-200 dark:hover:bg-gray-700"
            >
              <span className="font-mono">{"{ }"}</span> Variables
            </button>
            {mode === "viewing" ? (
              <button
                type="button"
                onClick={() => setMode("editing")}
                disabled={termsLoad.state !== "loaded"}
                className={`${button} bg-blue-600 hover:bg-blue-700`}
              >
                Edit Document
              </button>
            ) : (
              <>
                {mode === "editing" ? (
                  <button type="button" onClick={() => void preview()} className={`${button} bg-purple-600 hover:bg-purple-700`}>
                    Preview
                  </button>
                ) : (
                  <button type="button" onClick={() => setMode("editing")} className={`${button} bg-amber-600 hover:bg-amber-700`}>
                    Edit
                  </button>
                )}
                <button
                  type="button"
                  onClick={() => void saveTerms()}
                  disabled={saving || mode === "previewing"}
                  className={`${button} bg-green-700 hover:bg-green-800`}
                >
                  {saving ? "Saving..." : "Save"}
                </button>
                <button type="button" onClick={cancel} className={`${button} bg-gray-600 hover:bg-gray-700`}>
                  Cancel
                </button>
              </>
            )}
          </div>
          <SaveFailure failure={saveFailure} onRetry={() => void saves.retry()} className="mb-3" />
          {mode === "viewing" &&
            (termsLoad.state === "loading" ? (
              <LoadingText />
            ) : termsLoad.state === "failed" ? (
              <LoadFailure error={termsLoad.error} onRetry={() => setLoadRun((run) => run + 1)} />
            ) : terms ? (
              <div
                data-terms="view"
                tabIndex={0}
                aria-label="Trust document text"
                className="max-h-64 overflow-y-auto whitespace-pre-wrap rounded-lg bg-gray-50 p-3 font-mono text-sm text-gray-800 dark:bg-gray-900 dark:text-gray-200"
              >
                {terms}
              </div>
            ) : (
              <p className="text-gray-500 dark:text-gray-400">
                No terms generated yet. Click "Edit Document" to customize.
              </p>
            ))}
          {mode === "editing" && (
            <VariableEditor value={terms} onChange={onEdit} className="!min-h-[400px]" label="Trust document text" />
          )}
          {mode === "previewing" && (
            <div
              data-terms="preview"
              tabIndex={0}
              aria-label="Preview of the trust document"
              className="min-h-[400px] whitespace-pre-wrap rounded-lg bg-gray-100 p-3 font-mono text-sm text-gray-800 dark:bg-gray-900 dark:text-gray-200"
            >
              {previewText || "Loading preview..."}
            </div>
          )}
        </div>
      )}

      {showExports && (
        <div className="space-y-4 rounded-lg border border-gray-200 bg-white p-4 dark:border-gray-700 dark:bg-gray-800">
          <div className="flex flex-wrap gap-6 text-sm text-gray-800 dark:text-gray-200">
            <label className="flex items-center gap-2">
              <input type="checkbox" checked={includeAssets} onChange={(e) => setIncludeAssets(e.target.checked)} />
              Include Asset Schedules
            </label>
            <label className="flex items-center gap-2">
              <input type="checkbox" checked={includeDocuments} onChange={(e) => setIncludeDocuments(e.target.checked)} />
              Include Documents
            </label>
          </div>
          <fieldset className="rounded-lg bg-gray-100 p-3 dark:bg-gray-900">
            <legend className="sr-only">Certificate Powers (for Certificate of Trust)</legend>
            <p aria-hidden="true" className="mb-2 text-sm font-semibold text-gray-800 dark:text-gray-200">
              Certificate Powers (for Certificate of Trust)
            </p>
            <div className="grid grid-cols-2 gap-2 text-sm text-gray-800 dark:text-gray-200">
              {CERTIFICATE_POWERS.map((power) => (
                <label key={power.key} className="flex items-center gap-2">
                  <input
                    type="checkbox"
                    checked={powers.includes(power.key)}
                    onChange={() => setPowers((list) => togglePower(list, power.key))}
                  />
                  {power.label}
                </label>
              ))}
            </div>
          </fieldset>
          <div className="flex flex-wrap gap-3">
            {(
              [
                ["pdf", "Export Terms PDF", "bg-green-700 hover:bg-green-800"],
                ["certificate", "Export Certificate", "bg-purple-600 hover:bg-purple-700"],
                ["docx", "Export DOCX", "bg-blue-600 hover:bg-blue-700"],
                ["json", "Export JSON", "bg-orange-700 hover:bg-orange-800"],
              ] as const
            ).map(([kind, label, colour]) => (
              <button
                key={kind}
                type="button"
                data-export={kind}
                disabled={exporting}
                onClick={() => startExport(kind)}
                className={`${button} px-4 py-2 ${colour}`}
              >
                {exporting ? "Exporting..." : label}
              </button>
            ))}
          </div>
        </div>
      )}

      <MessageDialog
        isOpen={message.open}
        onClose={closeMessage}
        title={message.title}
        message={message.message}
        icon={message.icon}
      />
      <ExportRevealDialog isOpen={revealOpen} onClose={closeReveal} onExport={(reveal) => void onRevealChoice(reveal)} />
      <TaxIdRevealDialog isOpen={taxIdOpen} onClose={closeReveal} onExport={(reveal) => void onRevealChoice(reveal)} />
      <ClauseEditorModal
        trustId={trustId}
        isOpen={clausesOpen}
        onClose={() => setClausesOpen(false)}
        onTermsUpdated={setTerms}
      />
      <VariablesPanel isOpen={variablesOpen} onClose={() => setVariablesOpen(false)} />
    </section>
  );
}
