import { US_STATES } from "../../lib/states";
import SelectField from "../../components/SelectField";
import FormattedInput from "../../components/FormattedInput";
import { taxIdFormat } from "../../lib/formatting";
import { TRUST_TYPES } from "../../lib/trustTypes";
import { inputClass, invalidInputClass, labelClass, noteClass } from "./fields";

export interface TrustBasicsStepProps {
  trustName: string;
  setTrustName: (value: string) => void;
  trustType: string;
  setTrustType: (value: string) => void;
  trustState: string;
  setTrustState: (value: string) => void;
  effectiveDate: string;
  setEffectiveDate: (value: string) => void;
  taxId: string;
  setTaxId: (value: string) => void;
  taxIdType: string;
  setTaxIdType: (value: string) => void;
  taxIdError: string | null;
  setTaxIdError: (value: string | null) => void;
}

const TAX_ID_MODES = [
  { value: "ein", label: "EIN (XX-XXXXXXX)", placeholder: "12-3456789" },
  { value: "ssn", label: "SSN (XXX-XX-XXXX)", placeholder: "123-45-6789" },
] as const;

export default function TrustBasicsStep(props: TrustBasicsStepProps) {
  const mode = TAX_ID_MODES.find((m) => m.value === props.taxIdType) ?? TAX_ID_MODES[0];
  return (
    <div className="space-y-6">
      <div>
        <label htmlFor="wizard-trust-name" className={labelClass}>
          Trust Name
        </label>
        <input
          id="wizard-trust-name"
          type="text"
          value={props.trustName}
          onChange={(event) => props.setTrustName(event.target.value)}
          placeholder="e.g., The Smith Family Trust"
          className={inputClass}
        />
      </div>

      <div role="group" aria-labelledby="wizard-trust-type">
        <span id="wizard-trust-type" className={labelClass}>
          Trust Type
        </span>
        <div className="grid grid-cols-1 gap-3 sm:grid-cols-2">
          {TRUST_TYPES.map((type) => {
            const chosen = props.trustType === type.value;
            return (
              <button
                key={type.value}
                type="button"
                onClick={() => props.setTrustType(type.value)}
                aria-pressed={chosen}
                className={`rounded-lg border-2 p-3 text-left ${
                  chosen
                    ? "border-blue-500 bg-blue-50 dark:bg-blue-900/40"
                    : "border-gray-200 hover:border-gray-300 dark:border-gray-600 dark:hover:border-gray-500"
                }`}
              >
                <span className="block font-medium text-gray-900 dark:text-white">{type.label}</span>
                <span className="block text-sm text-gray-600 dark:text-gray-300">{type.description}</span>
              </button>
            );
          })}
        </div>
      </div>

      <div>
        <label htmlFor="wizard-trust-state" className={labelClass}>
          Governing State
        </label>
        <SelectField
          id="wizard-trust-state"
          value={props.trustState}
          onChange={(event) => props.setTrustState(event.target.value)}
          className={inputClass}
        >
          <option value="">Select a state</option>
          {Object.entries(US_STATES).map(([code, name]) => (
            <option key={code} value={code}>
              {name}
            </option>
          ))}
        </SelectField>
      </div>

      <div>
        <label htmlFor="wizard-effective-date" className={labelClass}>
          Effective Date <span className={noteClass}>(optional)</span>
        </label>
        <input
          id="wizard-effective-date"
          type="date"
          value={props.effectiveDate}
          onChange={(event) => props.setEffectiveDate(event.target.value)}
          className={inputClass}
        />
      </div>

      <fieldset>
        <legend className={labelClass}>
          Tax Identification Number <span className={noteClass}>(optional)</span>
        </legend>
        <div className="mb-2 flex flex-wrap gap-4">
          {TAX_ID_MODES.map((m) => (
            <label key={m.value} className="flex items-center gap-2 text-sm text-gray-700 dark:text-gray-200">
              <input
                type="radio"
                name="wizardTaxIdType"
                value={m.value}
                checked={props.taxIdType === m.value}
                onChange={() => {
                  props.setTaxIdType(m.value);
                  props.setTaxId("");
                  props.setTaxIdError(null);
                }}
              />
              {m.label}
            </label>
          ))}
        </div>
        <FormattedInput
          type="text"
          inputMode="numeric"
          aria-label="Tax Identification Number"
          aria-invalid={props.taxIdError ? true : undefined}
          aria-describedby={props.taxIdError ? "wizard-tax-id-error" : "wizard-tax-id-hint"}
          format={taxIdFormat(mode.value)}
          value={props.taxId}
          placeholder={mode.placeholder}
          onValueChange={(taxId) => {
            props.setTaxIdError(null);
            props.setTaxId(taxId);
          }}
          className={props.taxIdError ? invalidInputClass : inputClass}
        />
        {props.taxIdError && (
          <p id="wizard-tax-id-error" role="alert" className="mt-1 text-sm text-red-600 dark:text-red-400">
            {props.taxIdError}
          </p>
        )}
        <p id="wizard-tax-id-hint" className="mt-1 text-xs text-gray-500 dark:text-gray-400">
          Used for Certificate of Trust generation
        </p>
      </fieldset>
    </div>
  );
}
