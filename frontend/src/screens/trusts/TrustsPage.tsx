import { useEffect, useMemo, useState } from "react";
import SelectField from "../../components/SelectField";
import { useNavigate } from "react-router";
import ConfirmDialog from "../../components/ConfirmDialog";
import { LoadFailure } from "../../components/Loaded";
import { useAppStore } from "../../stores/appStore";
import { LoadingArea } from "./DashboardPage";
import { shortDate, shownTrusts, typeOptions, type SortDirection, type SortKey } from "./trustList";
import { trustTypeText } from "../../lib/trustTypes";

const SORT_BUTTONS: { key: SortKey; label: string }[] = [
  { key: "name", label: "Name" },
  { key: "type", label: "Type" },
  { key: "updated_at", label: "Date" },
];

const newTrustButton = "rounded-lg bg-blue-600 px-4 py-2 font-medium text-white hover:bg-blue-700";
const card = "rounded-lg bg-white shadow dark:bg-gray-800";

export default function TrustsPage() {
  const trusts = useAppStore((s) => s.trusts);
  const isLoading = useAppStore((s) => s.isLoading);
  const fetchTrusts = useAppStore((s) => s.fetchTrusts);
  const deleteTrust = useAppStore((s) => s.deleteTrust);
  const trustsLoad = useAppStore((s) => s.trustsLoad);
  const navigate = useNavigate();

  const [pendingDelete, setPendingDelete] = useState<{ id: string; name: string } | null>(null);
  const [search, setSearch] = useState("");
  const [typeFilter, setTypeFilter] = useState("");
  const [sortKey, setSortKey] = useState<SortKey>("updated_at");
  const [direction, setDirection] = useState<SortDirection>("desc");

  // Until this visit's load has answered, the rows the store still holds from before are not
  // drawn: they would be built only to be replaced by "Loading..." in the same frame.
  const [loaded, setLoaded] = useState(false);
  useEffect(() => {
    void fetchTrusts().finally(() => setLoaded(true));
  }, [fetchTrusts]);

  const shown = useMemo(
    () => shownTrusts(trusts, search, typeFilter, sortKey, direction),
    [trusts, search, typeFilter, sortKey, direction],
  );
  const types = useMemo(() => typeOptions(trusts), [trusts]);

  if (isLoading || !loaded) return <LoadingArea />;
  const failed = trustsLoad.state === "failed" ? trustsLoad.error : null;

  const sortBy = (key: SortKey) => {
    if (key === sortKey) {
      setDirection(direction === "asc" ? "desc" : "asc");
    } else {
      setSortKey(key);
      setDirection("asc");
    }
  };

  const confirmDelete = async () => {
    if (!pendingDelete) return;
    await deleteTrust(pendingDelete.id);
    setPendingDelete(null);
  };

  return (
    <div className="space-y-6">
      <div className="flex items-center justify-between gap-4">
        <h2 className="text-xl font-semibold">All Trusts</h2>
        {failed === null && (
          <button type="button" onClick={() => navigate("/trusts/new")} className={newTrustButton}>
            + New Trust
          </button>
        )}
      </div>

      {failed !== null && <LoadFailure error={failed} onRetry={() => void fetchTrusts()} />}

      {failed === null && trusts.length > 0 && (
        <div className="flex flex-wrap items-center gap-3">
          <input
            type="search"
            value={search}
            onChange={(event) => setSearch(event.target.value)}
            placeholder="Search by name..."
            aria-label="Search by name"
            className="min-w-[200px] flex-1 rounded-lg border border-gray-300 bg-white px-3 py-2 dark:border-gray-600 dark:bg-gray-700 dark:text-white"
          />
          <SelectField
            value={typeFilter}
            onChange={(event) => setTypeFilter(event.target.value)}
            aria-label="Filter by type"
            className="rounded-lg border border-gray-300 bg-white px-3 py-2 dark:border-gray-600 dark:bg-gray-700 dark:text-white"
          >
            <option value="">All types</option>
            {types.map((type) => (
              <option key={type} value={type}>
                {trustTypeText(type)}
              </option>
            ))}
          </SelectField>
          <div role="group" aria-label="Sort" className="flex items-center gap-2">
            <span className="text-sm text-gray-600 dark:text-gray-300">Sort:</span>
            {SORT_BUTTONS.map(({ key, label }) => {
              const active = key === sortKey;
              return (
                <button
                  key={key}
                  type="button"
                  onClick={() => sortBy(key)}
                  aria-pressed={active}
                  className={`rounded-lg px-3 py-2 text-sm ${
                    active
                      ? "bg-blue-100 text-blue-800 dark:bg-blue-900 dark:text-blue-100"
                      : "bg-white text-gray-700 hover:bg-gray-50 dark:bg-gray-800 dark:text-gray-200 dark:hover:bg-gray-700"
                  }`}
                >
                  {label}
                  {active && (direction === "asc" ? " ↑" : " ↓")}
                </button>
              );
            })}
          </div>
        </div>
      )}

      {failed !== null ? null : trusts.length === 0 ? (
        <div className={`${card} p-12 text-center`}>
          <p className="mb-4 text-gray-500 dark:text-gray-400">No trusts yet</p>
          <button type="button" onClick={() => navigate("/trusts/new")} className={newTrustButton}>
            Create Your First Trust
          </button>
        </div>
      ) : shown.length === 0 ? (
        <div className={`${card} p-12 text-center`}>
          <p className="text-gray-500 dark:text-gray-400">No trusts match your search</p>
        </div>
      ) : (
        <ul aria-label="Trusts" className="grid grid-cols-1 gap-6 md:grid-cols-2 lg:grid-cols-3">
          {shown.map((trust) => (
            <li key={trust.id} data-trust-id={trust.id} className={`${card} flex flex-col`}>
              <div className="flex-1 p-6">
                <div className="flex items-start justify-between gap-2">
                  <h3 className="break-words text-lg font-semibold text-gray-900 dark:text-white">{trust.name}</h3>
                  <div className="flex shrink-0 flex-wrap justify-end gap-1">
                    {trust.terms_notarized && (
                      <span className="rounded-full bg-green-100 px-2 py-1 text-xs font-medium text-green-800 dark:bg-green-900 dark:text-green-100">
                        ✓ Notarized
                      </span>
                    )}
                    {trust.is_draft ? (
                      <span className="rounded-full bg-yellow-100 px-2 py-1 text-xs font-medium text-yellow-800 dark:bg-yellow-900 dark:text-yellow-100">
                        Draft
                      </span>
                    ) : (
                      <span className="rounded-full bg-green-100 px-2 py-1 text-xs font-medium text-green-800 dark:bg-green-900 dark:text-green-100">
                        Active
                      </span>
                    )}
                  </div>
                </div>
                <div className="mt-3 space-y-1 text-sm text-gray-500 dark:text-gray-400">
                  <p>Type: {trustTypeText(trust.type)}</p>
                  <p>State: {trust.state || "Not specified"}</p>
                  <p>Updated: {shortDate(trust.updated_at)}</p>
                </div>
              </div>
              <div className="flex border-t border-gray-200 dark:border-gray-700">
                <button
                  type="button"
                  onClick={() => navigate(`/trusts/${trust.id}`)}
                  aria-label={`View ${trust.name}`}
                  className="flex-1 rounded-bl-lg px-4 py-3 text-gray-700 hover:bg-gray-50 dark:text-gray-200 dark:hover:bg-gray-700"
                >
                  View
                </button>
                <button
                  type="button"
                  onClick={() => setPendingDelete({ id: trust.id, name: trust.name })}
                  aria-label={`Delete ${trust.name}`}
                  className="rounded-br-lg px-4 py-3 text-red-600 hover:bg-red-50 dark:text-red-400 dark:hover:bg-gray-700"
                >
                  Delete
                </button>
              </div>
            </li>
          ))}
        </ul>
      )}

      {pendingDelete && (
        <ConfirmDialog
          message={`Are you sure you want to delete "${pendingDelete.name}"?`}
          onConfirm={() => void confirmDelete()}
          onCancel={() => setPendingDelete(null)}
        />
      )}
    </div>
  );
}
