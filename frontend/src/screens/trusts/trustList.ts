import type { Trust } from "../../api/types";

export type SortKey = "name" | "type" | "updated_at";
export type SortDirection = "asc" | "desc";

// The back end writes as many fractional digits as its clock gives (up to nine), more than a
// Date keeps; the instant is compared as whole milliseconds, then the rest of the fraction.
const RFC3339 = /^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)(?:\.(\d+))?(Z|[+-]\d\d:\d\d)$/i;

export interface Instant {
  ms: number;
  /** Nanoseconds within the millisecond. */
  rest: number;
}

export function instantOf(text: string | null | undefined): Instant {
  const match = RFC3339.exec(text ?? "");
  if (!match) return { ms: Number.NaN, rest: 0 };
  const fraction = (match[2] ?? "").padEnd(9, "0").slice(0, 9);
  const ms = Date.parse(`${match[1]}.${fraction.slice(0, 3)}${match[3]}`);
  return { ms, rest: Number(fraction.slice(3)) };
}

function compareInstants(a: Instant, b: Instant): number {
  const aBad = Number.isNaN(a.ms);
  const bBad = Number.isNaN(b.ms);
  if (aBad || bBad) return aBad === bBad ? 0 : aBad ? -1 : 1;
  return a.ms - b.ms || a.rest - b.rest;
}

// One formatter for every row: toLocaleDateString would build a new one per call.
let dateFormat: Intl.DateTimeFormat | null = null;

/** A short date in the desktop's locale; a text that is no instant shows unchanged. */
export function shortDate(text: string | null | undefined): string {
  const { ms } = instantOf(text);
  if (Number.isNaN(ms)) return text ?? "";
  dateFormat ??= new Intl.DateTimeFormat();
  return dateFormat.format(ms);
}

const collator = new Intl.Collator();

/**
 * The trusts that the list shows: those whose name holds the search (in any case) and whose type
 * is the filter's, sorted stably so that equal trusts keep the order they were loaded in.
 */
export function shownTrusts(
  trusts: readonly Trust[],
  search: string,
  typeFilter: string,
  key: SortKey,
  direction: SortDirection,
): Trust[] {
  let shown = [...trusts];
  if (search !== "") {
    const needle = search.toLowerCase();
    shown = shown.filter((trust) => (trust.name ?? "").toLowerCase().includes(needle));
  }
  if (typeFilter !== "") shown = shown.filter((trust) => trust.type === typeFilter);
  const sign = direction === "asc" ? 1 : -1;
  if (key === "updated_at") {
    const instants = new Map(shown.map((trust) => [trust, instantOf(trust.updated_at)]));
    shown.sort((a, b) => sign * compareInstants(instants.get(a)!, instants.get(b)!));
  } else {
    shown.sort((a, b) => sign * collator.compare(a[key] ?? "", b[key] ?? ""));
  }
  return shown;
}

/** The distinct non-empty types among the trusts, in plain code-unit order. */
export function typeOptions(trusts: readonly Trust[]): string[] {
  const types = new Set<string>();
  for (const trust of trusts) if (trust.type) types.add(trust.type);
  return [...types].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
}
