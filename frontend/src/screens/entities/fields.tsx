import type { ReactNode, SelectHTMLAttributes } from "react";
import { US_STATES } from "../../lib/states";
import FormattedInput from "../../components/FormattedInput";
import SelectField from "../../components/SelectField";
import type { FieldFormat } from "../../lib/caret";

const INPUT =
  "w-full rounded-lg border px-3 py-2 bg-white text-gray-900 dark:bg-gray-700 dark:text-gray-100 focus:outline-none focus:ring-2 focus:ring-blue-500";

export function inputClass(error?: string): string {
  return `${INPUT} ${error ? "border-red-500" : "border-gray-300 dark:border-gray-600"}`;
}

export function FieldError({ id, error }: { id: string; error?: string }) {
  if (!error) return null;
  return (
    <p id={`${id}-error`} className="mt-1 text-sm text-red-600 dark:text-red-400">
      {error}
    </p>
  );
}

export function Label({ htmlFor, children }: { htmlFor: string; children: ReactNode }) {
  return (
    <label htmlFor={htmlFor} className="mb-1 block text-sm font-medium text-gray-700 dark:text-gray-300">
      {children}
    </label>
  );
}

interface TextFieldProps {
  id: string;
  label: string;
  value: string;
  onChange: (text: string) => void;
  error?: string;
  placeholder?: string;
  type?: string;
  maxLength?: number;
  min?: number;
  max?: number;
  step?: string;
  onBlur?: () => void;
  /** Rewrites the text on every change (phone numbers), keeping the caret where the user edits. */
  format?: FieldFormat;
}

export function TextField({ id, label, value, onChange, error, placeholder, type = "text", maxLength, min, max, step, onBlur, format }: TextFieldProps) {
  const shared = {
    id,
    type,
    placeholder,
    min,
    max,
    step,
    onBlur,
    "aria-invalid": error ? true : undefined,
    "aria-describedby": error ? `${id}-error` : undefined,
    className: inputClass(error),
  };
  return (
    <div>
      <Label htmlFor={id}>{label}</Label>
      {format ? (
        <FormattedInput {...shared} format={format} value={value} onValueChange={onChange} />
      ) : (
        <input {...shared} value={value} maxLength={maxLength} onChange={(event) => onChange(event.target.value)} />
      )}
      <FieldError id={id} error={error} />
    </div>
  );
}

export function TextArea({
  id,
  label,
  value,
  onChange,
  placeholder,
  rows = 2,
}: {
  id: string;
  label: string;
  value: string;
  onChange: (text: string) => void;
  placeholder?: string;
  rows?: number;
}) {
  return (
    <div>
      <Label htmlFor={id}>{label}</Label>
      <textarea
        id={id}
        rows={rows}
        value={value}
        placeholder={placeholder}
        onChange={(event) => onChange(event.target.value)}
        className={inputClass()}
      />
    </div>
  );
}

export function StateSelect({
  id,
  value,
  onChange,
  error,
  emptyLabel,
}: {
  id: string;
  value: string;
  onChange: (text: string) => void;
  error?: string;
  emptyLabel: string;
}) {
  return (
    <div>
      <Label htmlFor={id}>State</Label>
      <Select
        id={id}
        value={value}
        onChange={(event) => onChange(event.target.value)}
        aria-invalid={error ? true : undefined}
        aria-describedby={error ? `${id}-error` : undefined}
        error={error}
      >
        <option value="">{emptyLabel}</option>
        {value !== "" && !(value in US_STATES) && <option value={value}>{value}</option>}
        {Object.entries(US_STATES).map(([code, name]) => (
          <option key={code} value={code}>
            {name}
          </option>
        ))}
      </Select>
      <FieldError id={id} error={error} />
    </div>
  );
}

export function Select({ error, className, children, ...props }: SelectHTMLAttributes<HTMLSelectElement> & { error?: string }) {
  return (
    <SelectField {...props} className={`${inputClass(error)} ${className ?? ""}`}>
      {children}
    </SelectField>
  );
}
