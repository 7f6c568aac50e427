import type { FieldFormat } from "./caret";

// Text functions applied to the whole input on every change, and the masks of shown values.

const digitsOf = (text: string): string => text.replace(/\D/g, "");

/** The most digits a telephone number has (E.164), counted whatever the layout around them. */
export const PHONE_DIGITS = 15;

// A North American number as it grows: (555, (555) 1, ... (555) 123-4567.
function northAmerican(digits: string): string {
  if (digits.length <= 3) return `(${digits}`;
  return `(${digits.slice(0, 3)}) ${digits.slice(3, 6)}-${digits.slice(6)}`;
}

// Another country's number keeps its digits in the groups the user gave them; any run of
// blanks, dots, dashes or brackets between two groups becomes one blank. One separator typed
// after the last digit stays while there is room for more, so that the next group can be typed;
// the blanks around a pasted number go.
function ownGroups(text: string): string {
  let out = "";
  let count = 0;
  let gap = 0;
  for (const ch of text) {
    if (ch >= "0" && ch <= "9") {
      if (count === PHONE_DIGITS) break;
      if (gap > 0 && out !== "") out += " ";
      gap = 0;
      out += ch;
      count += 1;
    } else {
      gap += 1;
    }
  }
  if (gap === 1 && out !== "" && count < PHONE_DIGITS) out += " ";
  return out;
}

/**
 * North American numbers (ten digits, or eleven starting with the country code 1) take the form
 * (555) 123-4567 or +1 (555) 123-4567. Any other number keeps every digit, up to 15: after a
 * typed "+" in the user's own groups, without one as plain digits.
 */
export function formatPhoneNumber(text: string): string {
  const plus = /^\s*\+/.test(text);
  const digits = digitsOf(text).slice(0, PHONE_DIGITS);
  if (plus) {
    if (digits === "") return "+";
    if (digits[0] === "1") {
      if (digits.length <= 11) return digits.length === 1 ? "+1" : `+1 ${northAmerican(digits.slice(1))}`;
      // Grown past a North American number: its groups were this format's, not the user's.
      return `+${digits}`;
    }
    return `+${ownGroups(text.replace(/^\s*\+/, ""))}`;
  }
  if (digits === "") return "";
  if (digits.length <= 10) return northAmerican(digits);
  if (digits.length === 11 && digits[0] === "1") return `+1 ${northAmerican(digits.slice(1))}`;
  return digits;
}

export function formatEin(text: string): string {
  const digits = digitsOf(text);
  if (digits.length <= 2) return digits;
  return `${digits.slice(0, 2)}-${digits.slice(2, 9)}`;
}

export function formatSsn(text: string): string {
  const digits = digitsOf(text);
  if (digits.length <= 3) return digits;
  if (digits.length <= 5) return `${digits.slice(0, 3)}-${digits.slice(3)}`;
  return `${digits.slice(0, 3)}-${digits.slice(3, 5)}-${digits.slice(5, 9)}`;
}

export type TaxIdType = "ein" | "ssn";

export function formatTaxId(type: TaxIdType | string, text: string): string {
  return type === "ein" ? formatEin(text) : formatSsn(text);
}

export function detectTaxIdType(text: string): TaxIdType {
  const compact = text.replace(/\s/g, "");
  const hyphen = compact.indexOf("-");
  if (hyphen === 2) return "ein";
  if (hyphen === 3) return "ssn";
  return digitsOf(compact).length > 9 ? "ein" : "ssn";
}

export function maskDigitsTail(text: string, keep = 4): string {
  if (text === "") return "";
  const digits = digitsOf(text);
  if (digits.length <= keep) return text;
  return `****${digits.slice(-keep)}`;
}

const isDigit = (ch: string): boolean => ch >= "0" && ch <= "9";

export const PHONE_FORMAT: FieldFormat = { format: formatPhoneNumber, isSymbol: isDigit, limit: PHONE_DIGITS };
const EIN_FORMAT: FieldFormat = { format: formatEin, isSymbol: isDigit, limit: 9 };
const SSN_FORMAT: FieldFormat = { format: formatSsn, isSymbol: isDigit, limit: 9 };

export function taxIdFormat(type: TaxIdType | string): FieldFormat {
  return type === "ein" ? EIN_FORMAT : SSN_FORMAT;
}

/**
 * An amount stored in cents, shown as dollars: "$", the digits grouped as the locale groups them
 * and exactly two decimals ("$19.90", "$1,850,000.00"). A negative amount has its sign in front
 * ("-$12.50"); one that rounds to nothing has none. `locale` is the page's own when not given.
 */
export function formatMoney(cents: number, locale?: string): string {
  const dollars = Math.abs(cents) / 100;
  const digits = dollars.toLocaleString(locale, { minimumFractionDigits: 2, maximumFractionDigits: 2 });
  const negative = cents < 0 && Math.round(dollars * 100) > 0;
  return `${negative ? "-" : ""}$${digits}`;
}
