// The passphrase rules, strength meter and code formatting of the security screens. The rules
// carry the back end's own messages; the back end checks again.

import type { FieldFormat } from "../../lib/caret";

const DIGIT = /[0-9]/;
const SYMBOL = /[^A-Za-z0-9]/;

export const MIN_PASSPHRASE_LENGTH = 8;

// The first rule that fails, or null. Length is counted in UTF-16 code units, as the field holds it.
export function passphraseRuleError(passphrase: string, confirmation: string): string | null {
  if (passphrase.length < MIN_PASSPHRASE_LENGTH) return "Passphrase must be at least 8 characters";
  if (!DIGIT.test(passphrase)) return "Passphrase must include at least one number";
  if (!SYMBOL.test(passphrase)) return "Passphrase must include at least one symbol (!@#$%^&*...)";
  if (passphrase !== confirmation) return "Passphrases do not match";
  return null;
}

export interface PassphraseRequirement {
  label: string;
  met: boolean;
}

export function passphraseRequirements(passphrase: string, confirmation: string): PassphraseRequirement[] {
  return [
    { label: "At least 8 characters", met: passphrase.length >= MIN_PASSPHRASE_LENGTH },
    { label: "Include a number", met: DIGIT.test(passphrase) },
    { label: "Include a symbol", met: SYMBOL.test(passphrase) },
    { label: "Passphrases match", met: passphrase !== "" && passphrase === confirmation },
  ];
}

export interface Strength {
  score: number;
  level: 1 | 2 | 3;
  label: "Weak" | "Medium" | "Strong";
  colour: "bg-red-500" | "bg-yellow-500" | "bg-green-500";
}

export function passphraseStrength(passphrase: string): Strength {
  const score = [
    passphrase.length >= 8,
    passphrase.length >= 12,
    /[A-Z]/.test(passphrase),
    /[a-z]/.test(passphrase),
    DIGIT.test(passphrase),
    SYMBOL.test(passphrase),
  ].filter(Boolean).length;
  if (score <= 2) return { score, level: 1, label: "Weak", colour: "bg-red-500" };
  if (score <= 4) return { score, level: 2, label: "Medium", colour: "bg-yellow-500" };
  return { score, level: 3, label: "Strong", colour: "bg-green-500" };
}

export const RECOVERY_CODE_SYMBOLS = 12;

// Applied to the whole field on every change: separators go, letters go up, and the twelve
// symbols are grouped by four.
export function formatRecoveryCode(text: string): string {
  const symbols = text.replace(/[^A-Za-z0-9]/g, "").toUpperCase().slice(0, RECOVERY_CODE_SYMBOLS);
  if (symbols.length <= 4) return symbols;
  if (symbols.length <= 8) return `${symbols.slice(0, 4)}-${symbols.slice(4)}`;
  return `${symbols.slice(0, 4)}-${symbols.slice(4, 8)}-${symbols.slice(8)}`;
}

export const RECOVERY_CODE_FORMAT: FieldFormat = {
  format: formatRecoveryCode,
  isSymbol: (ch) => /^[A-Za-z0-9]$/.test(ch),
  limit: RECOVERY_CODE_SYMBOLS,
};

export function recoveryCodeSymbols(displayed: string): string {
  return displayed.replace(/-/g, "");
}

// Whole minutes unpadded, seconds padded to two digits: 300 reads 5:00, 59 reads 0:59.
export function formatCountdown(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}
