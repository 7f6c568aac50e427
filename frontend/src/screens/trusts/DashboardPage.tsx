import { useEffect, useState } from "react";
import { Link } from "react-router";
import { LoadFailure } from "../../components/Loaded";
import PageReloadedNotice from "../../components/PageReloadedNotice";
import { useAppStore } from "../../stores/appStore";
import { shortDate } from "./trustList";
import { trustTypeText } from "../../lib/trustTypes";

export function LoadingArea() {
  return (
    <div className="flex h-64 items-center justify-center">
      <p className="text-gray-500 dark:text-gray-400">Loading...</p>
    </div>
  );
}

// Without a loaded list there is nothing to count: the card shows a dash, not a zero.
function CountCard({ label, count }: { label: string; count: number | null }) {
  return (
    <div className="rounded-lg bg-white p-6 shadow dark:bg-gray-800">
      <p className="text-3xl font-bold text-gray-900 dark:text-white">{count ?? "—"}</p>
      <p className="mt-1 text-gray-500 dark:text-gray-400">{label}</p>
    </div>
  );
}

export default function DashboardPage() {
  const trusts = useAppStore((s) => s.trusts);
  const isLoading = useAppStore((s) => s.isLoading);
  const fetchTrusts = useAppStore((s) => s.fetchTrusts);
  const trustsLoad = useAppStore((s) => s.trustsLoad);

  // Until this visit's load has answered, the rows the store still holds from before are not
  // drawn: they would be built only to be replaced by "Loading..." in the same frame.
  const [loaded, setLoaded] = useState(false);
  useEffect(() => {
    void fetchTrusts().finally(() => setLoaded(true));
  }, [fetchTrusts]);

  if (isLoading || !loaded) return <LoadingArea />;

  const failed = trustsLoad.state === "failed" ? trustsLoad.error : null;
  const drafts = trusts.filter((trust) => trust.is_draft).length;
  return (
    <div className="space-y-6">
      <PageReloadedNotice />
      <div className="grid grid-cols-1 gap-6 md:grid-cols-3">
        <CountCard label="Total Trusts" count={failed === null ? trusts.length : null} />
        <CountCard label="Draft Trusts" count={failed === null ? drafts : null} />
        <CountCard label="Active Trusts" count={failed === null ? trusts.length - drafts : null} />
      </div>
      <section aria-labelledby="recent-trusts" className="rounded-lg bg-white shadow dark:bg-gray-800">
        <h2 id="recent-trusts" className="border-b border-gray-200 px-6 py-4 text-lg font-semibold dark:border-gray-700">
          Recent Trusts
        </h2>
        {failed !== null ? (
          <LoadFailure error={failed} onRetry={() => void fetchTrusts()} className="m-6" />
        ) : trusts.length === 0 ? (
          <p className="px-6 py-8 text-center text-gray-500 dark:text-gray-400">No trusts yet. Create your first trust!</p>
        ) : (
          <ul className="divide-y divide-gray-200 dark:divide-gray-700">
            {trusts.slice(0, 5).map((trust) => (
              <li key={trust.id}>
                <Link
                  to={`/trusts/${trust.id}`}
                  className="block px-6 py-4 hover:bg-gray-50 dark:hover:bg-gray-700"
                >
                  <span className="block font-medium text-gray-900 dark:text-white">{trust.name}</span>
                  <span className="block text-sm text-gray-500 dark:text-gray-400">
                    {trustTypeText(trust.type)} • {trust.state || "No state"} • Updated {shortDate(trust.updated_at)}
                  </span>
                </Link>
              </li>
            ))}
          </ul>
        )}
      </section>
    </div>
  );
}
