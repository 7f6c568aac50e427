import { useNavigate } from "react-router";
import { trustTypeText } from "../../lib/trustTypes";
import TrustDocumentPanel from "../documents/TrustDocumentPanel";
import type { Replaced } from "./saveTrust";

export default function ClausesStep({ trustId, replaced = null }: { trustId: string | null; replaced?: Replaced | null }) {
  const navigate = useNavigate();
  if (!trustId) {
    return (
      <div className="rounded-lg border border-gray-200 p-6 dark:border-gray-600">
        <h3 className="mb-2 font-medium text-gray-900 dark:text-white">Clause Configuration</h3>
        <p className="text-gray-600 dark:text-gray-300">Complete trust creation first, then customize clauses.</p>
      </div>
    );
  }
  return (
    <div className="space-y-6">
      <div className="rounded-lg border border-blue-200 bg-blue-50 p-4 text-blue-800 dark:border-blue-800 dark:bg-blue-900/40 dark:text-blue-100">
        Customize the clauses that will be included in your trust document, then save and complete.
      </div>
      {replaced?.clausesDiscarded && (
        <div
          role="status"
          className="rounded-lg border border-amber-300 bg-amber-50 p-4 text-amber-900 dark:border-amber-700 dark:bg-amber-900/40 dark:text-amber-100"
        >
          The trust type changed from {trustTypeText(replaced.fromType)} to {trustTypeText(replaced.toType)}, so its
          clauses were reset to that type's defaults. The clause changes made for the {trustTypeText(replaced.fromType)}{" "}
          were not kept.
        </div>
      )}
      <TrustDocumentPanel key={trustId} trustId={trustId} showSections={{ documentEditor: true }} />
      <div className="flex justify-end">
        <button
          type="button"
          onClick={() => navigate("/trusts")}
          className="rounded-lg bg-green-700 px-6 py-2 font-medium text-white hover:bg-green-800"
        >
          Save &amp; Complete Trust
        </button>
      </div>
    </div>
  );
}
