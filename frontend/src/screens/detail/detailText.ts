import type { EntityType } from "../../api/types";


export const ENTITY_TABS = [
  "beneficiaries",
  "trustees",
  "grantors",
  "representatives",
  "trust_protectors",
  "assets",
  "documents",
  "meeting_minutes",
] as const;

export type EntityTab = (typeof ENTITY_TABS)[number];
export type DetailTab = "overview" | EntityTab | "terms" | "tax_id";

export const TAB_ENTITY_TYPES: Readonly<Record<EntityTab, EntityType>> = {
  beneficiaries: "beneficiary",
  trustees: "trustee",
  grantors: "grantor",
  representatives: "representative",
  trust_protectors: "trust_protector",
  assets: "asset",
  documents: "document",
  meeting_minutes: "meeting_minute",
};

export function isEntityTab(tab: string): tab is EntityTab {
  return (ENTITY_TABS as readonly string[]).includes(tab);
}

/** Asterisks for all but the last `keep` characters; "-" for nothing. */
export function maskValue(value: string | null | undefined, keep = 4): string {
  if (!value) return "-";
  const characters = Array.from(value);
  if (characters.length <= keep) return "*".repeat(characters.length);
  return "*".repeat(characters.length - keep) + characters.slice(-keep).join("");
}

const DATE_ONLY = /^(\d{4})-(\d{2})-(\d{2})$/;

// A calendar date names a day, not an instant: read as an instant (UTC midnight) it would show the
// day before west of Greenwich.
export function localDate(value: string | null | undefined): string {
  if (!value) return "";
  const dateOnly = DATE_ONLY.exec(value);
  if (dateOnly) {
    return new Date(Number(dateOnly[1]), Number(dateOnly[2]) - 1, Number(dateOnly[3])).toLocaleDateString();
  }
  const instant = new Date(value);
  return Number.isNaN(instant.getTime()) ? value : instant.toLocaleDateString();
}

/** A meeting's day as the form reads it back: the UTC date of the stored instant. */
export function meetingDay(value: string | null | undefined): string {
  if (!value) return "";
  const instant = new Date(value);
  if (Number.isNaN(instant.getTime())) return value;
  return localDate(instant.toISOString().slice(0, 10));
}

export function addButtonLabel(tab: EntityTab): string {
  if (tab === "meeting_minutes") return "Meeting";
  if (tab === "beneficiaries") return "Beneficiary";
  return tab.slice(0, -1);
}

export function termsSummary(terms: string): string {
  return terms.length > 500 ? `${terms.slice(0, 500)}...` : terms;
}
