import { useCallback, useState } from "react";
import { useNavigate, useParams } from "react-router";
import { errorText } from "../../api/invoke";
import { LoadFailure, LoadingText, useLoad } from "../../components/Loaded";
import MessageDialog, { type MessageKind } from "../../components/MessageDialog";
import SelectField from "../../components/SelectField";
import { useSingleFlight } from "../../lib/useSingleFlight";
import ErrorBox from "./ErrorBox";
import { SIGNER_TYPES, STATUSES, todayUtc, type AmendmentDetail } from "./amendmentData";
import * as commands from "../../api/commands";

const inputClass =
  "w-full rounded-lg border border-gray-300 bg-white px-3 py-2 text-gray-900 dark:border-gray-600 dark:bg-gray-700 dark:text-white";
const boxClass = "rounded-lg bg-white p-4 shadow dark:bg-gray-800";
const buttonClass =
  "rounded-lg bg-blue-600 px-4 py-2 text-white hover:bg-blue-700 disabled:cursor-not-allowed disabled:opacity-50";

const EMPTY: AmendmentDetail = { amendment: null, clauses: [], signatures: [] };

export default function AmendmentDetailPage() {
  const { trustId = "", amendmentId = "" } = useParams();
  const navigate = useNavigate();
  const [failure, setFailure] = useState<string | null>(null);
  const [clausesOpen, setClausesOpen] = useState(true);
  const [clauseText, setClauseText] = useState("");
  const [signerName, setSignerName] = useState("");
  const [signerType, setSignerType] = useState<string>("grantor");
  const [signedDate, setSignedDate] = useState(() => todayUtc());
  const [notes, setNotes] = useState("");
  const [message, setMessage] = useState<{ text: string; icon: MessageKind } | null>(null);
  const [addingClause, runAddClause] = useSingleFlight();
  const [addingSignature, runAddSignature] = useSingleFlight();
  const [promoting, runPromote] = useSingleFlight();

  const loaded = useLoad(async () => {
    try {
      return await commands.getAmendmentDetail({ amendmentId });
    } catch (error) {
      console.error("Failed to load amendment:", error);
      throw error;
    }
  }, [amendmentId]);
  const detail: AmendmentDetail = loaded.value ?? EMPTY;
  const load = loaded.reload;

  // Runs one command; its failure is logged with the page's prefix and shown at the top.
  async function attempt(prefix: string, work: () => Promise<void>): Promise<boolean> {
    try {
      await work();
      setFailure(null);
      return true;
    } catch (error) {
      console.error(prefix, error);
      setFailure(errorText(error));
      return false;
    }
  }

  async function changeStatus(status: string) {
    await attempt("Failed to update status:", async () => {
      await commands.updateAmendmentStatus({ amendmentId, status });
      if (detail.amendment) loaded.setValue({ ...detail, amendment: { ...detail.amendment, status } });
    });
  }

  const addClause = () =>
    runAddClause(async () => {
      if (clauseText.trim() === "") return;
      const added = await attempt("Failed to add clause:", () =>
        commands.addAmendmentClause({
          amendmentId,
          clauseId: "",
          action: "add",
          originalText: null,
          newText: clauseText,
          isIncludedInTerms: false,
        }).then(() => undefined),
      );
      if (!added) return;
      setClauseText("");
      await load();
    });

  const promote = (clauseId: string) =>
    runPromote(async () => {
      const promoted = await attempt("Failed to promote clause:", () =>
        commands.promoteAmendmentClauseToGlobal({ clauseId }).then(() => undefined),
      );
      if (promoted) setMessage({ text: "Clause promoted to global templates", icon: "success" });
    });

  const addSignature = () =>
    runAddSignature(async () => {
      if (signerName.trim() === "") return;
      const added = await attempt("Failed to add signature:", () =>
        commands.addAmendmentSignature({
          amendmentId,
          signerName,
          signerType,
          signedDate,
          notes: notes === "" ? null : notes,
        }).then(() => undefined),
      );
      if (!added) return;
      setSignerName("");
      setNotes("");
      await load();
    });

  const closeMessage = useCallback(() => setMessage(null), []);

  const backToList = (
    <button
      type="button"
      onClick={() => navigate(`/trust/${trustId}/amendments`)}
      className="rounded-lg border border-gray-300 px-4 py-2 hover:bg-gray-50 dark:border-gray-600 dark:hover:bg-gray-700"
    >
      Back
    </button>
  );
  // Nothing of the amendment is offered for change until it has loaded: a clause or signature
  // added under a failed load would land on a page that cannot show it.
  if (loaded.status.state !== "loaded") {
    return (
      <div className="mx-auto max-w-4xl space-y-6">
        {loaded.status.state === "failed" ? <LoadFailure error={loaded.status.error} onRetry={loaded.retry} /> : <LoadingText />}
        {backToList}
      </div>
    );
  }
  const { amendment, clauses, signatures } = detail;
  return (
    <div className="mx-auto max-w-4xl space-y-6">
      <ErrorBox message={failure} onDismiss={() => setFailure(null)} />
      <div className="flex items-center justify-between gap-4">
        <h2 className="text-2xl font-bold">{amendment?.name ?? ""}</h2>
        {backToList}
      </div>

      <div className="grid gap-4 sm:grid-cols-2">
        <div className={boxClass}>
          <label htmlFor="amendment-status" className="mb-2 block font-semibold">
            Status
          </label>
          <SelectField
            id="amendment-status"
            value={amendment?.status ?? ""}
            onChange={(event) => void changeStatus(event.target.value)}
            className={inputClass}
          >
            {!amendment && <option value="">—</option>}
            {STATUSES.map((status) => (
              <option key={status.value} value={status.value}>
                {status.label}
              </option>
            ))}
          </SelectField>
        </div>
        <div className={boxClass}>
          <h3 className="mb-2 font-semibold">Effective Date</h3>
          <p>{amendment?.effective_date || "Not set"}</p>
        </div>
      </div>

      {amendment?.description && (
        <div className={boxClass}>
          <h3 className="mb-2 font-semibold">Description</h3>
          <p className="whitespace-pre-line">{amendment.description}</p>
        </div>
      )}

      <section className={boxClass}>
        <button
          type="button"
          onClick={() => setClausesOpen((open) => !open)}
          aria-expanded={clausesOpen}
          className="flex w-full items-center gap-2 text-left text-lg font-semibold"
        >
          <span aria-hidden="true">{clausesOpen ? "▼" : "▶"}</span>
          Amendment Clauses ({clauses.length})
        </button>
        {clausesOpen && (
          <div className="mt-4 space-y-4">
            {clauses.map((clause) => (
              <div key={clause.id} className="border-l-4 border-blue-500 pl-4">
                <div className="mb-1 flex items-center gap-2">
                  <span className="font-medium">New Clause</span>
                  {clause.is_included_in_terms && (
                    <span className="rounded bg-green-100 px-2 py-0.5 text-xs font-medium text-green-800 dark:bg-green-900 dark:text-green-200">
                      Included in Terms
                    </span>
                  )}
                </div>
                <p className="whitespace-pre-line">{clause.new_text}</p>
                <button
                  type="button"
                  onClick={() => void promote(clause.id)}
                  disabled={promoting}
                  className="mt-2 text-sm text-blue-600 hover:underline disabled:cursor-not-allowed disabled:opacity-50 dark:text-blue-400"
                >
                  Promote to Global
                </button>
              </div>
            ))}
            <div>
              <h4 className="mb-2 font-medium">Add New Clause</h4>
              <textarea
                rows={3}
                value={clauseText}
                onChange={(event) => setClauseText(event.target.value)}
                placeholder="Enter new clause text"
                aria-label="New clause text"
                className={inputClass}
              />
              <button type="button" onClick={() => void addClause()} disabled={addingClause} className={`${buttonClass} mt-2`}>
                Add Clause
              </button>
            </div>
          </div>
        )}
      </section>

      <section className={boxClass}>
        <h3 className="mb-4 text-lg font-semibold">Signatures</h3>
        <ul className="mb-4 space-y-2">
          {signatures.map((signature) => (
            <li key={signature.id}>
              <p className="font-bold">{signature.signer_name}</p>
              <p className="text-sm text-gray-600 dark:text-gray-300">
                {signature.signer_type} - {signature.signed_date}
                {signature.notes ? ` - ${signature.notes}` : ""}
              </p>
            </li>
          ))}
        </ul>
        <h4 className="mb-2 font-medium">Add Signature</h4>
        <div className="grid gap-3 sm:grid-cols-2">
          <input
            type="text"
            value={signerName}
            onChange={(event) => setSignerName(event.target.value)}
            placeholder="Signer name"
            aria-label="Signer name"
            className={inputClass}
          />
          <SelectField value={signerType} onChange={(event) => setSignerType(event.target.value)} aria-label="Signer type" className={inputClass}>
            {SIGNER_TYPES.map((type) => (
              <option key={type.value} value={type.value}>
                {type.label}
              </option>
            ))}
          </SelectField>
          <input
            type="date"
            value={signedDate}
            onChange={(event) => setSignedDate(event.target.value)}
            aria-label="Signed date"
            className={inputClass}
          />
          <input
            type="text"
            value={notes}
            onChange={(event) => setNotes(event.target.value)}
            placeholder="Notes (optional)"
            aria-label="Notes"
            className={inputClass}
          />
        </div>
        <button type="button" onClick={() => void addSignature()} disabled={addingSignature} className={`${buttonClass} mt-3`}>
          Add Signature
        </button>
      </section>

      <MessageDialog
        isOpen={message !== null}
        onClose={closeMessage}
        title={message?.icon === "success" ? "Success" : "Error"}
        message={message?.text ?? ""}
        icon={message?.icon ?? "info"}
      />
    </div>
  );
}
