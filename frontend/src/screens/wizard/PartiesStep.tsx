import type { ReactNode } from "react";
import SelectField from "../../components/SelectField";
import FormattedInput from "../../components/FormattedInput";
import { PHONE_FORMAT } from "../../lib/formatting";
import { US_STATES } from "../../lib/states";
import { inlineInputClass, inputClass, noteClass } from "./fields";
import {
  newBeneficiary,
  newParty,
  newTrustee,
  type BeneficiaryEntry,
  type PartyEntry,
  type TrusteeEntry,
} from "./parties";

export interface PartiesStepProps {
  grantors: PartyEntry[];
  setGrantors: (value: PartyEntry[]) => void;
  trustees: TrusteeEntry[];
  setTrustees: (value: TrusteeEntry[]) => void;
  beneficiaries: BeneficiaryEntry[];
  setBeneficiaries: (value: BeneficiaryEntry[]) => void;
  trustProtectors: PartyEntry[];
  setTrustProtectors: (value: PartyEntry[]) => void;
}

const TRUSTEE_ROLES = [
  { value: "primary", label: "Primary" },
  { value: "successor", label: "Successor" },
  { value: "co_trustee", label: "Co-Trustee" },
];

const STATE_OPTIONS = Object.entries(US_STATES);

interface SectionProps<T extends PartyEntry> {
  id: string;
  label: ReactNode;
  /** The kind's name in the controls' accessible names: "Grantor 1 name". */
  noun: string;
  addText: string;
  namePlaceholder: string;
  emptyText: string;
  entries: T[];
  setEntries: (value: T[]) => void;
  create: () => T;
  extra?: (entry: T, change: (patch: Partial<T>) => void, noun: string) => ReactNode;
}

function PartySection<T extends PartyEntry>(props: SectionProps<T>) {
  const { entries, setEntries } = props;
  const change = (key: string) => (patch: Partial<T>) =>
    setEntries(entries.map((entry) => (entry.key === key ? { ...entry, ...patch } : entry)));

  return (
    <section aria-labelledby={props.id} className="space-y-3">
      <div className="flex items-center justify-between">
        <h3 id={props.id} className="font-medium text-gray-900 dark:text-white">
          {props.label}
        </h3>
        <button
          type="button"
          onClick={() => setEntries([...entries, props.create()])}
          className="text-sm font-medium text-blue-600 hover:underline dark:text-blue-400"
        >
          {props.addText}
        </button>
      </div>
      {entries.length === 0 ? (
        <p className="text-sm text-gray-500 dark:text-gray-400">{props.emptyText}</p>
      ) : (
        entries.map((entry, index) => {
          const set = change(entry.key);
          const noun = `${props.noun} ${index + 1}`;
          return (
            <div key={entry.key} className="space-y-3 rounded-lg border border-gray-200 p-4 dark:border-gray-600">
              <div className="flex items-center gap-2">
                <input
                  type="text"
                  aria-label={`${noun} name`}
                  value={entry.name}
                  onChange={(event) => set({ name: event.target.value } as Partial<T>)}
                  placeholder={props.namePlaceholder}
                  className={`${inlineInputClass} min-w-0 flex-1`}
                />
                {props.extra?.(entry, set, noun)}
                <button
                  type="button"
                  onClick={() => setEntries(entries.filter((other) => other.key !== entry.key))}
                  title="Remove"
                  aria-label={`Remove ${noun}`}
                  className="rounded px-2 py-1 text-xl leading-none text-gray-500 hover:bg-gray-100 hover:text-red-600 dark:text-gray-400 dark:hover:bg-gray-700"
                >
                  ×
                </button>
              </div>
              <div className="grid grid-cols-2 gap-3">
                <input
                  type="text"
                  inputMode="email"
                  aria-label={`${noun} email`}
                  value={entry.email}
                  onChange={(event) => set({ email: event.target.value.toLowerCase().trim() } as Partial<T>)}
                  placeholder="Email"
                  className={inputClass}
                />
                <FormattedInput
                  type="tel"
                  aria-label={`${noun} phone`}
                  format={PHONE_FORMAT}
                  value={entry.phone}
                  onValueChange={(phone) => set({ phone } as Partial<T>)}
                  placeholder="Phone"
                  className={inputClass}
                />
                <input
                  type="text"
                  aria-label={`${noun} address`}
                  value={entry.address}
                  onChange={(event) => set({ address: event.target.value } as Partial<T>)}
                  placeholder="Address"
                  className={`${inputClass} col-span-2`}
                />
                <input
                  type="text"
                  aria-label={`${noun} city`}
                  value={entry.city}
                  onChange={(event) => set({ city: event.target.value } as Partial<T>)}
                  placeholder="City"
                  className={inputClass}
                />
                <SelectField
                  aria-label={`${noun} state`}
                  value={entry.state}
                  onChange={(event) => set({ state: event.target.value } as Partial<T>)}
                  className={inputClass}
                >
                  <option value="">State</option>
                  {STATE_OPTIONS.map(([code, name]) => (
                    <option key={code} value={code}>
                      {name}
                    </option>
                  ))}
                </SelectField>
                <input
                  type="text"
                  aria-label={`${noun} ZIP`}
                  value={entry.zip}
                  onChange={(event) => set({ zip: event.target.value } as Partial<T>)}
                  placeholder="ZIP"
                  className={inputClass}
                />
              </div>
            </div>
          );
        })
      )}
    </section>
  );
}

export default function PartiesStep(props: PartiesStepProps) {
  return (
    <div className="space-y-8">
      <PartySection
        id="wizard-grantors"
        label="Grantors"
        noun="Grantor"
        addText="+ Add Grantor"
        namePlaceholder="Grantor name"
        emptyText="No grantors added"
        entries={props.grantors}
        setEntries={props.setGrantors}
        create={newParty}
      />
      <PartySection
        id="wizard-trustees"
        label="Trustees"
        noun="Trustee"
        addText="+ Add Trustee"
        namePlaceholder="Trustee name"
        emptyText="No trustees added"
        entries={props.trustees}
        setEntries={props.setTrustees}
        create={newTrustee}
        extra={(entry, set, noun) => (
          <SelectField
            aria-label={`${noun} role`}
            value={entry.role}
            onChange={(event) => set({ role: event.target.value })}
            wrapperClassName="w-36 shrink-0"
            className={inputClass}
          >
            {TRUSTEE_ROLES.map((role) => (
              <option key={role.value} value={role.value}>
                {role.label}
              </option>
            ))}
          </SelectField>
        )}
      />
      <PartySection
        id="wizard-beneficiaries"
        label="Beneficiaries"
        noun="Beneficiary"
        addText="+ Add Beneficiary"
        namePlaceholder="Beneficiary name"
        emptyText="No beneficiaries added"
        entries={props.beneficiaries}
        setEntries={props.setBeneficiaries}
        create={newBeneficiary}
        extra={(entry, set, noun) => (
          <input
            type="number"
            aria-label={`${noun} percentage`}
            value={entry.percentage}
            onChange={(event) => set({ percentage: Number(event.target.value) })}
            placeholder="%"
            className={`${inlineInputClass} w-24 shrink-0`}
          />
        )}
      />
      <PartySection
        id="wizard-trust-protectors"
        label={
          <>
            Trust Protector <span className={noteClass}>(optional)</span>
          </>
        }
        noun="Trust protector"
        addText="+ Add Trust Protector"
        namePlaceholder="Trust protector name"
        emptyText="No trust protectors added"
        entries={props.trustProtectors}
        setEntries={props.setTrustProtectors}
        create={newParty}
      />
    </div>
  );
}
