import { useState } from "react";
import { useNavigate } from "react-router";
import * as commands from "../../api/commands";
import MessageDialog, { type MessageKind } from "../../components/MessageDialog";
import { useSingleFlight } from "../../lib/useSingleFlight";
import { check, firstMessages, taxIdSchema } from "../../lib/validation";
import { useAppStore } from "../../stores/appStore";
import ClausesStep from "./ClausesStep";
import PartiesStep from "./PartiesStep";
import type { BeneficiaryEntry, PartyEntry, TrusteeEntry } from "./parties";
import { saveTrust, type Replaced, type Saved } from "./saveTrust";
import TrustBasicsStep from "./TrustBasicsStep";

const STEP_LABELS = ["Type & State", "Add Parties", "Clauses"];

function StepIndicator({ step }: { step: number }) {
  return (
    <div className="mb-8">
      <ol aria-label="Steps" className="flex items-center">
        {STEP_LABELS.map((label, index) => {
          const number = index + 1;
          const last = number === STEP_LABELS.length;
          return (
            <li
              key={label}
              aria-current={step === number ? "step" : undefined}
              className={`flex items-center ${last ? "" : "flex-1"}`}
            >
              <span
                className={`flex h-10 w-10 shrink-0 items-center justify-center rounded-full font-semibold ${
                  step >= number ? "bg-blue-600 text-white" : "bg-gray-200 text-gray-600 dark:bg-gray-700 dark:text-gray-300"
                }`}
              >
                <span className="sr-only">Step </span>
                {number}
                <span className="sr-only">: {label}</span>
              </span>
              {!last && (
                <span
                  aria-hidden="true"
                  className={`mx-2 h-1 flex-1 rounded ${step > number ? "bg-blue-600" : "bg-gray-200 dark:bg-gray-700"}`}
                />
              )}
            </li>
          );
        })}
      </ol>
      <div aria-hidden="true" className="mt-2 flex justify-between text-sm text-gray-600 dark:text-gray-300">
        {STEP_LABELS.map((label) => (
          <span key={label}>{label}</span>
        ))}
      </div>
    </div>
  );
}

interface Message {
  open: boolean;
  title?: string;
  message: string;
  icon: MessageKind;
}

export default function CreateTrustWizard() {
  const navigate = useNavigate();
  const [step, setStep] = useState(1);
  const [trustName, setTrustName] = useState("");
  const [trustType, setTrustType] = useState("");
  const [trustState, setTrustState] = useState("");
  const [effectiveDate, setEffectiveDate] = useState("");
  const [taxId, setTaxId] = useState("");
  const [taxIdType, setTaxIdType] = useState("ein");
  const [taxIdError, setTaxIdError] = useState<string | null>(null);
  const [grantors, setGrantors] = useState<PartyEntry[]>([]);
  const [trustees, setTrustees] = useState<TrusteeEntry[]>([]);
  const [beneficiaries, setBeneficiaries] = useState<BeneficiaryEntry[]>([]);
  const [trustProtectors, setTrustProtectors] = useState<PartyEntry[]>([]);
  const [creating, runCreate] = useSingleFlight();
  const [saved, setSaved] = useState<Saved | null>(null);
  const [replaced, setReplaced] = useState<Replaced | null>(null);
  const [message, setMessage] = useState<Message>({ open: false, message: "", icon: "info" });

  // The name is not trimmed here: a name of blanks is a name.
  const basicsComplete = trustName !== "" && trustType !== "" && trustState !== "";

  const leaveBasics = () => {
    if (taxId !== "") {
      const result = check(taxIdSchema, { type: taxIdType, value: taxId });
      if (!result.success) {
        const messages = firstMessages(result.issues);
        setTaxIdError(messages.value ?? messages.type ?? result.issues[0].message);
        return;
      }
    }
    setStep(2);
  };

  const create = () =>
    runCreate(async () => {
      const { createTrust, createEntity, updateEntity, deleteEntity } = useAppStore.getState();
      const deleteTrust = async (id: string) => {
        await commands.deleteTrust({ id });
        useAppStore.setState((store) => ({ trusts: store.trusts.filter((trust) => trust.id !== id) }));
      };
      const outcome = await saveTrust(
        { createTrust, createEntity, updateEntity, deleteEntity, deleteTrust },
        { name: trustName, trustType, state: trustState, effectiveDate, taxId, taxIdType },
        { grantors, trustees, beneficiaries, trustProtectors },
        saved,
      );
      if (!outcome.created) {
        setMessage({ open: true, title: "Error", message: `Failed to create trust: ${outcome.error}`, icon: "error" });
        return;
      }
      setSaved(outcome.saved);
      setReplaced(outcome.replaced);
      if (outcome.problems.length > 0) {
        setMessage({ open: true, title: "Error", message: outcome.problems.join("\n"), icon: "error" });
      }
      setStep(3);
    });

  const closeMessage = () => setMessage((current) => ({ ...current, open: false }));

  return (
    <div className="mx-auto max-w-4xl rounded-lg bg-white p-6 shadow dark:bg-gray-800">
      <StepIndicator step={step} />

      {step === 1 && (
        <TrustBasicsStep
          trustName={trustName}
          setTrustName={setTrustName}
          trustType={trustType}
          setTrustType={setTrustType}
          trustState={trustState}
          setTrustState={setTrustState}
          effectiveDate={effectiveDate}
          setEffectiveDate={setEffectiveDate}
          taxId={taxId}
          setTaxId={setTaxId}
          taxIdType={taxIdType}
          setTaxIdType={setTaxIdType}
          taxIdError={taxIdError}
          setTaxIdError={setTaxIdError}
        />
      )}
      {step === 2 && (
        <PartiesStep
          grantors={grantors}
          setGrantors={setGrantors}
          trustees={trustees}
          setTrustees={setTrustees}
          beneficiaries={beneficiaries}
          setBeneficiaries={setBeneficiaries}
          trustProtectors={trustProtectors}
          setTrustProtectors={setTrustProtectors}
        />
      )}
      {step === 3 && <ClausesStep trustId={saved?.trust.id ?? null} replaced={replaced} />}

      <div className="mt-8 flex items-center justify-between gap-4 border-t border-gray-200 pt-6 dark:border-gray-700">
        {step === 1 ? (
          <button
            type="button"
            onClick={() => navigate("/trusts")}
            className="rounded-lg px-4 py-2 text-gray-700 hover:bg-gray-100 dark:text-gray-200 dark:hover:bg-gray-700"
          >
            Cancel
          </button>
        ) : (
          <button
            type="button"
            onClick={() => setStep(step - 1)}
            disabled={creating}
            className="rounded-lg px-4 py-2 text-gray-700 hover:bg-gray-100 disabled:opacity-50 dark:text-gray-200 dark:hover:bg-gray-700"
          >
            Back
          </button>
        )}
        {step < 3 ? (
          <button
            type="button"
            onClick={() => (step === 1 ? leaveBasics() : void create())}
            disabled={creating || (step === 1 && !basicsComplete)}
            className="rounded-lg bg-blue-600 px-6 py-2 font-medium text-white hover:bg-blue-700 disabled:cursor-not-allowed disabled:opacity-50"
          >
            {creating ? "Creating..." : "Next"}
          </button>
        ) : saved ? (
          <p className="text-right text-sm text-gray-600 dark:text-gray-300">
            Trust created. Use "Save &amp; Complete Trust" button above to finish.
          </p>
        ) : (
          <p className="text-right text-sm text-red-600 dark:text-red-400">Error creating trust. Please try again.</p>
        )}
      </div>

      <MessageDialog
        isOpen={message.open}
        onClose={closeMessage}
        title={message.title}
        message={message.message}
        icon={message.icon}
      />
    </div>
  );
}
