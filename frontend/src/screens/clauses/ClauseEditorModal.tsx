import { useCallback, useEffect, useRef, useState } from "react";
import * as commands from "../../api/commands";
import type { ClauseConfig, ClauseTemplate } from "../../api/types";
import { CheckCircleIcon } from "../../components/icons";
import { failedLoad, LOADED, LOADING, LoadFailure, type LoadStatus } from "../../components/Loaded";
import { SaveFailureNote } from "../../components/SaveFailure";
import { useDialogFocus } from "../../components/useDialogFocus";
import VariableEditor from "../variables/VariableEditor";
import { placeholdersIn, variableDescription } from "../variables/templateVariables";
import {
  type AmendmentClauseForTerms,
  CLAUSE_CATEGORY_TABS,
  type ClauseTab,
  VESTING_CLAUSE_ID,
  buildDefaultClauseList,
  clauseText,
  storedList,
  shownVestingAge,
  vestingCustomText,
  withGlobalTemplate,
  withItem,
} from "./clauseModel";
import { useClauseSync } from "./useClauseSync";

export interface ClauseEditorModalProps {
  trustId: string;
  isOpen: boolean;
  onClose: () => void;
  onTermsUpdated?: (terms: string) => void;
}

function Spinner() {
  return (
    <span
      aria-hidden="true"
      className="inline-block h-3 w-3 animate-spin rounded-full border-2 border-blue-500 border-t-transparent"
    />
  );
}

// Stays mounted while closed, so that its tab, its shown variable lists, its status and a pending
// delayed save outlive closing.
export default function ClauseEditorModal({ trustId, isOpen, onClose, onTermsUpdated }: ClauseEditorModalProps) {
  const [clauses, setClauses] = useState<ClauseConfig[]>([]);
  const latest = useRef<ClauseConfig[]>([]);
  const [templates, setTemplates] = useState<ClauseTemplate[]>([]);
  const [globalTemplates, setGlobalTemplates] = useState<ClauseTemplate[]>([]);
  const [amendmentClauses, setAmendmentClauses] = useState<AmendmentClauseForTerms[]>([]);
  const [activeTab, setActiveTab] = useState<ClauseTab>("core");
  const [collapsed, setCollapsed] = useState<Set<string>>(new Set());
  const [shownVariables, setShownVariables] = useState<Set<string>>(new Set());
  const [load, setLoad] = useState<LoadStatus>(LOADING);
  const [loadRun, setLoadRun] = useState(0);
  const box = useDialogFocus(isOpen);

  const setList = useCallback((list: ClauseConfig[]) => {
    latest.current = list;
    setClauses(list);
  }, []);
  const { status, failure, resending, retry, saveNow, saveLater, toggleAmendmentClause: toggleInTerms, flush } = useClauseSync({
    trustId,
    latestList: () => latest.current,
    onTermsUpdated,
  });

  const close = () => {
    void flush();
    onClose();
  };

  // The list is offered for ticking and editing only once both it and the templates have loaded:
  // defaults built over a list that could not be read would be saved over the stored one by the
  // next tick. Only a trust with no stored list gets the defaults.
  useEffect(() => {
    if (!isOpen) return;
    let stale = false;
    const load = async () => {
      setLoad(LOADING);
      let all: ClauseTemplate[];
      let stored: ClauseConfig[] | null;
      try {
        all = await commands.getTemplates();
        stored = storedList(await commands.getTrustClauseConfigs({ trustId }));
      } catch (error) {
        console.error("Failed to load the clause configuration:", error);
        if (!stale) setLoad(failedLoad(error));
        return;
      }
      if (stale) return;
      setTemplates(all);
      setGlobalTemplates(all.filter((t) => t.category === "amendment"));
      if (stored) {
        setList(stored);
        setCollapsed(new Set(stored.map((item) => item.clause_id)));
      } else {
        let type = "living";
        try {
          const trust = await commands.getTrust({ id: trustId });
          if (trust.type) type = trust.type;
        } catch (error) {
          console.error("Could not fetch trust type for clause filtering:", error);
        }
        if (stale) return;
        const list = buildDefaultClauseList(all, type);
        setList(list);
        setCollapsed(new Set(list.map((item) => item.clause_id)));
      }
      try {
        const parsed = await commands.getAmendmentClausesForTerms({ trustId });
        if (!stale) setAmendmentClauses(parsed ?? []);
      } catch (error) {
        console.error("Failed to load amendment clauses:", error);
      }
      if (!stale) setLoad(LOADED);
    };
    void load();
    return () => {
      stale = true;
    };
  }, [isOpen, trustId, setList, loadRun]);

  if (!isOpen) return null;

  const templateById = new Map(templates.map((t) => [t.id, t]));
  const tabItems = clauses.filter((item) => item.category === activeTab);

  const change = (clauseId: string, edit: (item: ClauseConfig) => ClauseConfig) => {
    const list = withItem(latest.current, clauseId, edit);
    setList(list);
    return list;
  };

  const toggleIncluded = (clauseId: string) => {
    void saveNow(change(clauseId, (item) => ({ ...item, is_included: !item.is_included })));
  };

  const editText = (clauseId: string, text: string) => {
    change(clauseId, (item) => ({ ...item, custom_text: text === "" ? null : text }));
    saveLater();
  };

  const resetToDefault = (clauseId: string) => {
    void saveNow(change(clauseId, (item) => ({ ...item, custom_text: null })));
  };

  const setVestingAge = (entered: string) => {
    const templateText = templateById.get(VESTING_CLAUSE_ID)?.default_terms ?? "";
    change(VESTING_CLAUSE_ID, (item) => ({ ...item, custom_text: vestingCustomText(templateText, entered) }));
    saveLater();
  };

  const toggleGlobal = (templateId: string, ticked: boolean) => {
    const list = withGlobalTemplate(latest.current, templateId, ticked);
    setList(list);
    void saveNow(list);
  };

  const toggleAmendmentClause = (clauseId: string, included: boolean) =>
    void toggleInTerms(clauseId, included, () =>
      setAmendmentClauses((list) => list.map((c) => (c.id === clauseId ? { ...c, is_included_in_terms: included } : c))),
    );

  const toggleSet = (set: Set<string>, id: string) => {
    const next = new Set(set);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    return next;
  };

  const expandAll = () =>
    setCollapsed((set) => {
      const next = new Set(set);
      for (const item of tabItems) next.delete(item.clause_id);
      return next;
    });
  const collapseAll = () =>
    setCollapsed((set) => {
      const next = new Set(set);
      for (const item of tabItems) next.add(item.clause_id);
      return next;
    });

  const renderCard = (item: ClauseConfig) => {
    const template = templateById.get(item.clause_id);
    const title = template?.name ?? item.clause_id;
    const isCollapsed = collapsed.has(item.clause_id);
    const text = clauseText(item, template);
    const variablesShown = shownVariables.has(item.clause_id);
    const used = placeholdersIn(template?.default_terms ?? "");
    return (
      <li
        key={item.clause_id}
        data-clause={item.clause_id}
        className="rounded-lg border border-gray-200 bg-white p-3 dark:border-gray-700 dark:bg-gray-800"
      >
        <div className="flex items-center gap-2">
          <button
            type="button"
            aria-expanded={!isCollapsed}
            aria-label={`${isCollapsed ? "Expand" : "Collapse"} ${title}`}
            onClick={() => setCollapsed((set) => toggleSet(set, item.clause_id))}
            className="w-6 text-gray-500 dark:text-gray-400"
          >
            {isCollapsed ? "▶" : "▼"}
          </button>
          {/* The arrow is the keyboard's way to fold a card; the title is a larger target for the pointer. */}
          <span
            onClick={() => setCollapsed((set) => toggleSet(set, item.clause_id))}
            className="flex-1 cursor-pointer select-none font-medium text-gray-900 dark:text-white"
          >
            {title}
            {!item.is_included && <span className="ml-2 text-sm font-normal text-gray-500 dark:text-gray-400">(not included)</span>}
          </span>
          <label className="flex items-center gap-1 text-sm text-gray-700 dark:text-gray-300">
            Include
            <input
              type="checkbox"
              checked={item.is_included}
              onChange={() => toggleIncluded(item.clause_id)}
              aria-label={`Include ${title}`}
            />
          </label>
        </div>
        {item.is_included && !isCollapsed && (
          <div className="mt-3 space-y-2">
            <VariableEditor
              value={text}
              onChange={(next) => editText(item.clause_id, next)}
              className="font-mono"
              label={`Text of ${title}`}
            />
            {item.clause_id === VESTING_CLAUSE_ID && (
              <div className="flex flex-wrap items-center gap-2 text-sm">
                <label htmlFor="vesting-age" className="font-medium text-gray-700 dark:text-gray-300">
                  Vesting Age
                </label>
                <input
                  id="vesting-age"
                  type="number"
                  min={18}
                  max={99}
                  placeholder="25"
                  value={shownVestingAge(text)}
                  onChange={(event) => setVestingAge(event.target.value)}
                  className="w-20 rounded border border-gray-300 px-2 py-1 text-gray-900 dark:border-gray-600 dark:bg-gray-700 dark:text-white"
                />
                <span className="text-gray-500 dark:text-gray-400">Age at which beneficiary becomes fully vested</span>
              </div>
            )}
            <div className="flex items-center gap-4 text-sm">
              <button
                type="button"
                onClick={() => resetToDefault(item.clause_id)}
                className="text-blue-600 hover:underline dark:text-blue-400"
              >
                Reset to Default
              </button>
              <button
                type="button"
                aria-expanded={variablesShown}
                onClick={() => setShownVariables((set) => toggleSet(set, item.clause_id))}
                className="text-gray-600 hover:underline dark:text-gray-300"
              >
                {variablesShown ? "▼" : "▶"} Variables
              </button>
            </div>
            {variablesShown && (
              <div className="rounded bg-gray-50 p-2 text-sm dark:bg-gray-900" data-variables-of={item.clause_id}>
                {used.length === 0 ? (
                  <p className="text-gray-500 dark:text-gray-400">No variables used in this clause.</p>
                ) : (
                  <ul>
                    {used.map((name, index) => (
                      <li key={`${name}-${index}`} className="text-gray-700 dark:text-gray-300">
                        <code className="rounded bg-gray-200 px-1 dark:bg-gray-700">{`{{${name}}}`}</code>{" "}
                        {variableDescription(name)}
                      </li>
                    ))}
                  </ul>
                )}
              </div>
            )}
          </div>
        )}
      </li>
    );
  };

  const amberCard = "rounded-lg border border-amber-300 bg-amber-50 p-3 dark:border-amber-700 dark:bg-amber-900/30";
  const amberTitle = "flex-1 font-medium text-amber-900 dark:text-amber-100";
  const notIncluded = <span className="ml-2 text-sm font-normal text-gray-600 dark:text-gray-300">(not included)</span>;

  return (
    <div className="fixed inset-0 z-40 flex items-center justify-center bg-black/50">
      {/* One fixed height, whatever the tab holds or how many cards are open: centred on a changing
          height, its tabs and its Done button would move under the pointer at every click. */}
      <div
        ref={box}
        role="dialog"
        aria-modal="true"
        aria-labelledby="clause-editor-title"
        data-modal="clause-editor"
        className="mx-4 flex h-[85vh] w-full max-w-4xl flex-col rounded-lg bg-white shadow-xl dark:bg-gray-800"
      >
        <div className="flex items-center justify-between border-b border-gray-200 px-6 py-4 dark:border-gray-700">
          <h2 id="clause-editor-title" className="text-lg font-semibold text-gray-900 dark:text-white">
            Add/Remove Clauses
          </h2>
          <button
            type="button"
            onClick={close}
            aria-label="Close"
            className="text-2xl leading-none text-gray-500 hover:text-gray-800 dark:text-gray-400 dark:hover:text-white"
          >
            ×
          </button>
        </div>
        <div role="tablist" aria-label="Clause categories" className="flex flex-wrap gap-2 px-6 pt-4">
          {CLAUSE_CATEGORY_TABS.map((tab) => (
            <button
              key={tab.id}
              type="button"
              role="tab"
              aria-selected={activeTab === tab.id}
              data-autofocus={activeTab === tab.id ? "" : undefined}
              onClick={() => setActiveTab(tab.id)}
              className={`rounded-lg px-3 py-1.5 text-sm font-medium ${
                activeTab === tab.id
                  ? "bg-blue-600 text-white"
                  : "bg-gray-100 text-gray-700 hover:bg-gray-200 dark:bg-gray-700 dark:text-gray-200 dark:hover:bg-gray-600"
              }`}
            >
              {tab.label}
            </button>
          ))}
        </div>
        <div className="flex flex-wrap items-center justify-between gap-2 px-6 py-2 text-sm">
          <div className={`flex items-center gap-2 text-blue-600 dark:text-blue-400${load.state === "loaded" ? "" : " invisible"}`}>
            <button type="button" onClick={expandAll} className="hover:underline">
              Expand All
            </button>
            <span className="text-gray-400" aria-hidden="true">|</span>
            <button type="button" onClick={collapseAll} className="hover:underline">
              Collapse All
            </button>
          </div>
          {/* Before the list has loaded there is nothing of it to call synced. */}
          <div className={`flex items-center gap-3${load.state === "loaded" ? "" : " invisible"}`} aria-live="polite">
            {status === "saving" && (
              <span className="flex items-center gap-1 text-gray-600 dark:text-gray-300" data-sync="saving">
                <Spinner /> Syncing...
              </span>
            )}
            {status === "saved" && (
              <span className="flex items-center gap-1 text-green-700 dark:text-green-400" data-sync="saved">
                <CheckCircleIcon size={14} /> Synced
              </span>
            )}
          </div>
        </div>
        {failure && <SaveFailureNote error={failure} resending={resending} onRetry={retry} className="mx-6 mb-2" />}
        <div className="flex-1 overflow-y-auto px-6 pb-4">
          {load.state === "loading" ? (
            <p className="text-gray-500 dark:text-gray-400">Loading clauses...</p>
          ) : load.state === "failed" ? (
            <LoadFailure error={load.error} onRetry={() => setLoadRun((run) => run + 1)} />
          ) : (
            <ul className="space-y-2">
              {tabItems.map(renderCard)}
              {activeTab === "amendment" && (
                <>
                  {amendmentClauses.map((clause) => (
                    <li key={clause.id} data-amendment-clause={clause.id} className={amberCard}>
                      <div className="flex items-center gap-2">
                        <span aria-hidden="true">📋</span>
                        <span className={amberTitle}>
                          {clause.amendment_name || "Amendment Clause"}
                          <span className="ml-2 rounded bg-amber-200 px-1.5 py-0.5 text-xs text-amber-900">Amendment</span>
                          {!clause.is_included_in_terms && notIncluded}
                        </span>
                        <label className="flex items-center gap-1 text-sm text-gray-700 dark:text-gray-300">
                          Include
                          <input
                            type="checkbox"
                            checked={clause.is_included_in_terms}
                            onChange={(event) => toggleAmendmentClause(clause.id, event.target.checked)}
                            aria-label={`Include ${clause.amendment_name || "Amendment Clause"}`}
                          />
                        </label>
                      </div>
                      {clause.is_included_in_terms && (
                        <p className="mt-2 whitespace-pre-wrap text-sm text-gray-800 dark:text-gray-200">{clause.new_text}</p>
                      )}
                    </li>
                  ))}
                  {amendmentClauses.length === 0 && globalTemplates.length === 0 && (
                    <li className="text-gray-500 dark:text-gray-400">
                      No amendment clauses yet. Create one from the Amendments page.
                    </li>
                  )}
                  {globalTemplates.map((template) => {
                    const ticked = clauses.some((item) => item.clause_id === template.id);
                    return (
                      <li key={`global-${template.id}`} data-global-template={template.id} className={amberCard}>
                        <div className="flex items-center gap-2">
                          <span aria-hidden="true">📋</span>
                          <span className={amberTitle}>
                            {template.name}
                            <span className="ml-2 rounded bg-amber-200 px-1.5 py-0.5 text-xs text-amber-900">Global</span>
                            {!ticked && notIncluded}
                          </span>
                          <label className="flex items-center gap-1 text-sm text-gray-700 dark:text-gray-300">
                            Include
                            <input
                              type="checkbox"
                              checked={ticked}
                              onChange={(event) => toggleGlobal(template.id, event.target.checked)}
                              aria-label={`Include global ${template.name}`}
                            />
                          </label>
                        </div>
                        {ticked && (
                          <p className="mt-2 whitespace-pre-wrap text-sm text-gray-800 dark:text-gray-200">
                            {template.default_terms || "(no text)"}
                          </p>
                        )}
                      </li>
                    );
                  })}
                </>
              )}
            </ul>
          )}
        </div>
        <div className="flex justify-end border-t border-gray-200 px-6 py-3 dark:border-gray-700">
          <button type="button" onClick={close} className="rounded-lg bg-blue-600 px-4 py-2 text-white hover:bg-blue-700">
            Done
          </button>
        </div>
      </div>
    </div>
  );
}

export { ClauseEditorModal };
