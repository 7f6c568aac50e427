import type { Amendment, AmendmentClause, AmendmentSignature } from "../../api/types";

export const STATUSES = [
  { value: "draft", label: "Draft" },
  { value: "signed", label: "Signed" },
  { value: "effective", label: "Effective" },
] as const;

export const SIGNER_TYPES = [
  { value: "grantor", label: "Grantor" },
  { value: "witness", label: "Witness" },
  { value: "notary", label: "Notary" },
] as const;

export interface AmendmentDetail {
  amendment: Amendment | null;
  clauses: AmendmentClause[];
  signatures: AmendmentSignature[];
}

export function todayUtc(now = new Date()): string {
  return now.toISOString().slice(0, 10);
}

export function localDate(timestamp: string): string {
  const date = new Date(timestamp);
  return Number.isNaN(date.getTime()) ? timestamp : date.toLocaleDateString();
}
