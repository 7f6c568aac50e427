import { useState } from "react";
import { useDialogFocus } from "../../components/useDialogFocus";
import { searchVariables } from "./templateVariables";

export interface VariablesPanelProps {
  isOpen: boolean;
  onClose: () => void;
}

function copy(text: string) {
  // A refused clipboard write is not worth a message: the user can copy the name by hand.
  navigator.clipboard?.writeText(text).catch(() => {});
}

// Neither the backdrop nor Escape closes it. The search text stays while the owner is shown.
export default function VariablesPanel({ isOpen, onClose }: VariablesPanelProps) {
  const [search, setSearch] = useState("");
  const box = useDialogFocus(isOpen);
  if (!isOpen) return null;
  const groups = searchVariables(search);
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/50">
      <div
        ref={box}
        role="dialog"
        aria-modal="true"
        aria-labelledby="variables-panel-title"
        className="mx-4 flex max-h-[80vh] w-full max-w-2xl flex-col rounded-lg bg-white shadow-xl dark:bg-gray-800"
      >
        <div className="flex items-center justify-between border-b border-gray-200 px-6 py-4 dark:border-gray-700">
          <h2 id="variables-panel-title" className="text-lg font-semibold text-gray-900 dark:text-white">
            Available Variables
          </h2>
          <button
            type="button"
            onClick={onClose}
            aria-label="Close"
            className="text-2xl leading-none text-gray-500 hover:text-gray-800 dark:text-gray-400 dark:hover:text-white"
          >
            ×
          </button>
        </div>
        <div className="px-6 pt-4">
          <input
            type="search"
            value={search}
            onChange={(event) => setSearch(event.target.value)}
            placeholder="Search variables..."
            aria-label="Search variables"
            className="w-full rounded-lg border border-gray-300 px-3 py-2 text-gray-900 dark:border-gray-600 dark:bg-gray-700 dark:text-white"
          />
        </div>
        <div className="flex-1 overflow-y-auto px-6 py-4">
          {groups.length === 0 ? (
            <p className="text-gray-500 dark:text-gray-400">No variables match your search.</p>
          ) : (
            groups.map((group) => (
              <section key={group.category} className="mb-4" aria-label={group.label}>
                <h3 className="mb-2 text-xs font-semibold uppercase tracking-wider text-gray-500 dark:text-gray-400">
                  {group.label}
                </h3>
                <ul className="space-y-1">
                  {group.variables.map((variable) => {
                    const count = variable.clauses.length;
                    return (
                      <li key={variable.name}>
                        <button
                          type="button"
                          title="Click to copy"
                          data-var={variable.name}
                          onClick={() => copy(`{{${variable.name}}}`)}
                          className="w-full rounded px-2 py-1 text-left hover:bg-gray-100 dark:hover:bg-gray-700"
                        >
                          <span className="font-mono text-sm text-blue-700 dark:text-blue-300">{`{{${variable.name}}}`}</span>{" "}
                          <span className="text-xs text-gray-600 dark:text-gray-300">
                            {count} clause{count === 1 ? "" : "s"}
                          </span>
                          <span className="block text-sm text-gray-600 dark:text-gray-300">{variable.description}</span>
                        </button>
                      </li>
                    );
                  })}
                </ul>
              </section>
            ))
          )}
        </div>
        <div className="flex justify-end border-t border-gray-200 px-6 py-3 dark:border-gray-700">
          <button
            type="button"
            onClick={onClose}
            className="rounded-lg bg-gray-200 px-4 py-2 text-gray-800 hover:bg-gray-300 dark:bg-gray-700 dark:text-gray-100 dark:hover:bg-gray-600"
          >
            Close
          </button>
        </div>
      </div>
    </div>
  );
}
