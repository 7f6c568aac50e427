import { useState } from "react";
import { Link, useParams } from "react-router";
import { errorText } from "../../api/invoke";
import * as commands from "../../api/commands";
import ConfirmDialog, { useConfirm } from "../../components/ConfirmDialog";
import Loaded, { useLoad } from "../../components/Loaded";
import ErrorBox from "./ErrorBox";
import { localDate } from "./amendmentData";

export default function AmendmentsPage() {
  const { trustId = "" } = useParams();
  const [failure, setFailure] = useState<string | null>(null);
  const { confirm, confirmState, cancel } = useConfirm();
  const list = useLoad(async () => {
    try {
      return await commands.getAmendments({ trustId });
    } catch (error) {
      console.error("Failed to load amendments:", error);
      throw error;
    }
  }, [trustId]);
  const amendments = list.value ?? [];

  async function remove(amendmentId: string) {
    await confirm("Delete this amendment?");
    try {
      await commands.deleteAmendment({ amendmentId });
      setFailure(null);
    } catch (error) {
      console.error("Failed to delete:", error);
      setFailure(errorText(error));
    }
    await list.reload();
  }

  return (
    <div className="mx-auto max-w-4xl">
      <ErrorBox message={failure} onDismiss={() => setFailure(null)} />
      <div className="mb-6 flex flex-wrap items-center justify-between gap-4">
        <h2 className="text-2xl font-bold">Amendments</h2>
        <div className="flex gap-3 whitespace-nowrap">
          <Link
            to={`/trusts/${trustId}`}
            className="rounded-lg border border-gray-300 px-4 py-2 hover:bg-gray-50 dark:border-gray-600 dark:hover:bg-gray-700"
          >
            Back to Trust
          </Link>
          {list.status.state === "loaded" && (
            <Link to={`/trust/${trustId}/amendments/new`} className="rounded-lg bg-blue-600 px-4 py-2 text-white hover:bg-blue-700">
              New Amendment
            </Link>
          )}
        </div>
      </div>
      <Loaded status={list.status} onRetry={list.retry}>
        {() => amendments.length === 0 ? (
          <p className="rounded-lg bg-white p-8 text-center text-gray-600 shadow dark:bg-gray-800 dark:text-gray-300">
            No amendments yet. Create your first amendment.
          </p>
        ) : (
          <ul className="space-y-4">
            {amendments.map((amendment) => (
              <li key={amendment.id} className="flex items-start justify-between gap-4 rounded-lg bg-white p-5 shadow dark:bg-gray-800">
                <div className="min-w-0">
                  <h3 className="text-lg font-semibold">{amendment.name}</h3>
                  {amendment.description && (
                    <p className="mt-1 text-gray-600 dark:text-gray-300">{amendment.description}</p>
                  )}
                  <p className="mt-2 flex flex-wrap gap-x-4 text-sm text-gray-500 dark:text-gray-400">
                    <span>Status: {amendment.status}</span>
                    {amendment.effective_date && <span>Effective: {amendment.effective_date}</span>}
                    <span>Created: {localDate(amendment.created_at)}</span>
                  </p>
                </div>
                <div className="flex shrink-0 gap-2">
                  <Link
                    to={`/trust/${trustId}/amendments/${amendment.id}`}
                    aria-label={`View ${amendment.name}`}
                    className="rounded-lg px-3 py-1 text-blue-600 hover:bg-blue-50 dark:text-blue-400 dark:hover:bg-gray-700"
                  >
                    View
                  </Link>
                  <button
                    type="button"
                    onClick={() => void remove(amendment.id)}
                    aria-label={`Delete ${amendment.name}`}
                    className="rounded-lg px-3 py-1 text-red-600 hover:bg-red-50 dark:text-red-400 dark:hover:bg-gray-700"
                  >
                    Delete
                  </button>
                </div>
              </li>
            ))}
          </ul>
        )}
      </Loaded>
      {confirmState && <ConfirmDialog message={confirmState.message} onConfirm={confirmState.onConfirm} onCancel={cancel} />}
    </div>
  );
}
