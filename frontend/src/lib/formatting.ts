// Text functions applied to the whole input on every change, and the masks of shown values.

const digitsOf = (text: string): string => text.replace(/\D/g, "");

function tenDigitPhone(digits: string): string {
  return `(${digits.slice(0, 3)}) ${digits.slice(3, 6)}-${digits.slice(6)}`;
}

export function formatPhoneNumber(text: string): string {
  const digits = digitsOf(text);
  if (digits.length === 0) return "";
  if (digits.length <= 3) return `(${digits}`;
  if (digits.length < 10) return tenDigitPhone(digits);
  if (digits.length === 10) return tenDigitPhone(digits);
  const country = digits.slice(0, digits.length - 10);
  return `+${country} ${tenDigitPhone(digits.slice(-10))}`;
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
