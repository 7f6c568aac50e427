import type { ReactNode, RefObject } from "react";
import { Outline, PadlockIcon, type IconProps } from "../../components/icons";

export { PadlockIcon as LockIcon };

// The security screens' own icons and the card they all stand in. These screens sit outside the
// dark-mode wrapper and always keep their light colours.

export function ShieldCheckIcon(props: IconProps) {
  return (
    <Outline {...props}>
      <path d="M12 3l8 3v6c0 4.5-3.4 8.3-8 9-4.6-.7-8-4.5-8-9V6l8-3z" />
      <path d="M9 12l2 2 4-4" />
    </Outline>
  );
}

export function CheckIcon(props: IconProps) {
  return (
    <Outline {...props}>
      <path d="M5 12l5 5 9-10" />
    </Outline>
  );
}

export function CrossIcon(props: IconProps) {
  return (
    <Outline {...props}>
      <path d="M7 7l10 10M17 7L7 17" />
    </Outline>
  );
}

export function CopyIcon(props: IconProps) {
  return (
    <Outline {...props}>
      <rect x="9" y="9" width="11" height="11" rx="2" />
      <path d="M5 15V6a2 2 0 0 1 2-2h9" />
    </Outline>
  );
}

const BADGES = {
  blue: "bg-blue-100 text-blue-600",
  yellow: "bg-yellow-100 text-yellow-600",
  green: "bg-green-100 text-green-600",
};

export function SecurityFrame({
  screen,
  badge,
  icon,
  heading,
  subheading,
  children,
}: {
  screen: "setup" | "lock" | "recovery";
  badge: keyof typeof BADGES;
  icon: ReactNode;
  heading: string;
  subheading?: string;
  children: ReactNode;
}) {
  return (
    <main
      data-screen={screen}
      className="flex min-h-screen items-center justify-center bg-gradient-to-br from-slate-900 via-slate-800 to-slate-900 p-4"
    >
      <div className="w-full max-w-md rounded-2xl bg-white p-8 text-gray-900 shadow-2xl">
        <div className="mb-6 flex flex-col items-center text-center">
          <div className={`mb-4 flex h-16 w-16 items-center justify-center rounded-full ${BADGES[badge]}`}>{icon}</div>
          <h1 className="text-2xl font-bold text-gray-900">{heading}</h1>
          {subheading && <p className="mt-2 text-gray-600">{subheading}</p>}
        </div>
        {children}
      </div>
    </main>
  );
}

export function ErrorBox({ message }: { message: string }) {
  if (!message) return null;
  return (
    <div role="alert" className="rounded-lg border border-red-200 bg-red-50 px-4 py-3 text-sm text-red-700">
      {message}
    </div>
  );
}

// A labelled passphrase input as every security screen shows it; `children` stand below the input.
export function PassphraseField({
  id,
  label,
  placeholder,
  value,
  onChange,
  disabled,
  autoComplete = "new-password",
  autoFocus = false,
  inputRef,
  children,
}: {
  id: string;
  label: string;
  placeholder: string;
  value: string;
  onChange: (value: string) => void;
  disabled: boolean;
  autoComplete?: "new-password" | "current-password";
  autoFocus?: boolean;
  inputRef?: RefObject<HTMLInputElement>;
  children?: ReactNode;
}) {
  return (
    <div>
      <label htmlFor={id} className="mb-1 block text-sm font-medium text-gray-700">
        {label}
      </label>
      <input
        ref={inputRef}
        id={id}
        type="password"
        autoComplete={autoComplete}
        autoFocus={autoFocus}
        placeholder={placeholder}
        value={value}
        onChange={(event) => onChange(event.target.value)}
        disabled={disabled}
        className={fieldClass}
      />
      {children}
    </div>
  );
}

export const fieldClass =
  "w-full rounded-lg border border-gray-300 px-4 py-3 text-gray-900 placeholder-gray-400 focus:border-blue-500 focus:outline-none focus:ring-2 focus:ring-blue-500 disabled:bg-gray-100 disabled:text-gray-500";

export const primaryButtonClass =
  "w-full rounded-lg bg-blue-600 px-4 py-3 font-semibold text-white hover:bg-blue-700 disabled:cursor-not-allowed disabled:opacity-50";

export const linkButtonClass = "text-sm text-blue-700 hover:text-blue-900 hover:underline";
