import type { EntityResponse, Trust } from "../../api/types";
import { SaveFailureNote } from "../../components/SaveFailure";
import { useFormSave } from "../../lib/useFormSave";
import { useAppStore } from "../../stores/appStore";
import { trustTypeText } from "../../lib/trustTypes";
import { localDate, termsSummary } from "./detailText";

const FACT_HEADING = "text-sm font-medium text-gray-500 dark:text-gray-400";
const FACT_VALUE = "mt-1 text-lg font-semibold text-gray-900 dark:text-white";

function Fact({ heading, children }: { heading: string; children: React.ReactNode }) {
  return (
    <div className="min-w-0">
      <h3 className={FACT_HEADING}>{heading}</h3>
      <div className={FACT_VALUE}>{children}</div>
    </div>
  );
}

export default function OverviewTab({
  trust,
  entities,
  onViewTerms,
}: {
  trust: Trust;
  entities: EntityResponse | null;
  onViewTerms: () => void;
}) {
  const status = useFormSave();

  async function toggleStatus() {
    const { updateTrust, fetchTrust } = useAppStore.getState();
    await status.run(() => updateTrust(trust.id, { is_draft: !trust.is_draft }), () => void fetchTrust(trust.id));
  }

  const stats = [
    ["Beneficiaries", entities?.beneficiaries.length ?? "—"],
    ["Trustees", entities?.trustees.length ?? "—"],
    ["Grantors", entities?.grantors.length ?? "—"],
    ["Representatives", entities?.representatives.length ?? "—"],
    ["Trust Protectors", entities?.trust_protectors.length ?? "—"],
    ["Assets", entities?.assets.length ?? "—"],
  ] as const;

  return (
    <div className="space-y-6">
      <section className="grid grid-cols-1 gap-6 rounded-lg border border-gray-200 bg-white p-6 shadow-sm sm:grid-cols-2 dark:border-gray-700 dark:bg-gray-800">
        <Fact heading="Trust Name">
          <span className="break-words">{trust.name}</span>
        </Fact>
        <Fact heading="Trust Type">{trustTypeText(trust.type)}</Fact>
        <Fact heading="State">{trust.state || "Not specified"}</Fact>
        <Fact heading="Status">
          <span className="flex flex-wrap items-center gap-3">
            {trust.is_draft ? (
              <span className="text-yellow-700 dark:text-yellow-400">Draft</span>
            ) : (
              <span className="text-green-600 dark:text-green-400">Active</span>
            )}
            <button
              type="button"
              onClick={() => void toggleStatus()}
              className="rounded-lg border border-gray-300 px-3 py-1 text-sm font-normal text-gray-800 hover:bg-gray-100 dark:border-gray-600 dark:text-gray-100 dark:hover:bg-gray-700"
            >
              {trust.is_draft ? "Activate" : "Mark Draft"}
            </button>
          </span>
          {status.failure && (
            <SaveFailureNote
              error={status.failure.error}
              resending={status.saving}
              onRetry={status.failure.retry}
              className="mt-2 font-normal"
            />
          )}
        </Fact>
        <Fact heading="Created">{localDate(trust.created_at)}</Fact>
        <Fact heading="Last Updated">{localDate(trust.updated_at)}</Fact>
        <Fact heading="Effective Date">
          {trust.effective_date ? (
            localDate(trust.effective_date)
          ) : (
            <span className="text-gray-500 dark:text-gray-400">Not set</span>
          )}
        </Fact>
      </section>

      <section aria-labelledby="quick-stats" className="rounded-lg border border-gray-200 bg-white p-6 shadow-sm dark:border-gray-700 dark:bg-gray-800">
        <h2 id="quick-stats" className="mb-4 text-lg font-semibold text-gray-900 dark:text-white">
          Quick Stats
        </h2>
        <dl className="grid grid-cols-2 gap-4 sm:grid-cols-3 lg:grid-cols-6">
          {stats.map(([label, count]) => (
            <div key={label} className="flex flex-col-reverse text-center">
              <dt className="text-sm text-gray-600 dark:text-gray-400">{label}</dt>
              <dd className="text-2xl font-bold text-blue-600 dark:text-blue-400">{count}</dd>
            </div>
          ))}
        </dl>
      </section>

      <section aria-labelledby="terms-summary" className="rounded-lg border border-gray-200 bg-white p-6 shadow-sm dark:border-gray-700 dark:bg-gray-800">
        <div className="mb-4 flex flex-wrap items-center justify-between gap-2">
          <h2 id="terms-summary" className="text-lg font-semibold text-gray-900 dark:text-white">
            Terms Summary
          </h2>
          <button type="button" onClick={onViewTerms} className="rounded-lg bg-blue-600 px-4 py-2 text-sm text-white hover:bg-blue-700">
            View Full Terms
          </button>
        </div>
        {trust.terms ? (
          <p data-testid="terms-summary-text" className="whitespace-pre-wrap break-words text-sm text-gray-700 dark:text-gray-300">
            {termsSummary(trust.terms)}
          </p>
        ) : (
          <p className="text-sm text-gray-500 dark:text-gray-400">
            No terms generated yet. Click "View Full Terms" to generate and view the complete trust document.
          </p>
        )}
      </section>
    </div>
  );
}
