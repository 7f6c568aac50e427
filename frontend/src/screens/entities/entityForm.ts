// The entity form's values and the conversions between them and what the entity commands take and
// answer, both ways. Pure functions only: the form component runs them.

import type { z } from "zod";
import type {
  Asset,
  Beneficiary,
  Document,
  EntityType,
  Grantor,
  MeetingMinute,
  Representative,
  Trustee,
  TrustProtector,
} from "../../api/types";
import {
  assetSchema,
  beneficiarySchema,
  documentSchema,
  grantorSchema,
  meetingMinuteSchema,
  representativeSchema,
  trusteeSchema,
  trustProtectorSchema,
  type FieldIssue,
} from "../../lib/validation";
import type { EntityTab } from "../detail/detailText";

export type EntityRecord =
  | Beneficiary
  | Trustee
  | Grantor
  | Representative
  | TrustProtector
  | Asset
  | Document
  | MeetingMinute;

export const ASSET_TYPES = [
  { value: "real_estate", label: "Real Estate" },
  { value: "bank_account", label: "Bank Account" },
  { value: "investment", label: "Investment" },
  { value: "vehicle", label: "Vehicle" },
  { value: "personal_property", label: "Personal Property" },
  { value: "business_interest", label: "Business Interest" },
  { value: "insurance", label: "Insurance" },
  { value: "custom", label: "Custom / Other" },
] as const;

const KNOWN_ASSET_TYPES: readonly string[] = ASSET_TYPES.filter((t) => t.value !== "custom").map((t) => t.value);
export const ACCOUNT_ASSET_TYPES: readonly string[] = ["bank_account", "investment", "insurance"];

/**
 * Number fields hold the typed text, so that emptying an input does not put a 0 under the cursor;
 * the number of the text (0 when empty) is what is checked and sent.
 */
export interface FormValues {
  /** The meeting date on the meetings tab, the document name on the documents tab. */
  name: string;
  email: string;
  phone: string;
  address: string;
  city: string;
  state: string;
  zip: string;
  relationship: string;
  compensation: string;
  /** The id of the trustee succeeded. */
  successor: string;
  conditions: string;
  authority: string;
  powers: string;
  role: string;
  percentage: string;
  isPrimary: boolean;
  isNotarized: boolean;
  assetType: string;
  customAssetType: string;
  /** Dollars. */
  value: string;
  institution: string;
  accountNumber: string;
  /** "Description / Notes". */
  notes: string;
  transferWording: string;
  wordingDate: string;
  allocation: string[];
  /** The edited asset's links as read when the edit began; null while (or when) they are unknown. */
  linkedAllocation: string[] | null;
  /** The full path chosen in the open dialog (the document name is its last part). */
  filePath: string;
  meetingName: string;
  meetingTime: string;
  meetingType: string;
  location: string;
  attendees: string;
  agenda: string;
  discussion: string;
  decisions: string;
  actionItems: string;
  nextMeetingDate: string;
  conductedBy: string;
  meetingNotes: string;
  votesFor: string;
  votesAgainst: string;
  votesAbstain: string;
}

export function todayUtc(now: Date = new Date()): string {
  return now.toISOString().slice(0, 10);
}

export function emptyForm(now: Date = new Date()): FormValues {
  return {
    name: "", email: "", phone: "", address: "", city: "", state: "", zip: "",
    relationship: "", compensation: "", successor: "", conditions: "", authority: "", powers: "",
    role: "primary", percentage: "0", isPrimary: true, isNotarized: false,
    assetType: "real_estate", customAssetType: "", value: "0", institution: "", accountNumber: "",
    notes: "", transferWording: "", wordingDate: todayUtc(now), allocation: [], linkedAllocation: null, filePath: "",
    meetingName: "", meetingTime: "", meetingType: "", location: "", attendees: "", agenda: "",
    discussion: "", decisions: "", actionItems: "", nextMeetingDate: "", conductedBy: "", meetingNotes: "",
    votesFor: "0", votesAgainst: "0", votesAbstain: "0",
  };
}

/** The number of a number input's text; an empty input is 0. */
export function numberOf(text: string): number {
  if (text.trim() === "") return 0;
  const number = Number(text);
  return Number.isNaN(number) ? 0 : number;
}

// Whole cents: 19.99 * 100 is 1998.9999999999998 in floating point, which the page would then show
// as 19.989999999999998.
export function dollarsToCents(dollars: number): number {
  return Math.round(dollars * 100);
}

export function centsToDollars(cents: number | null | undefined): number {
  return (cents ?? 0) / 100;
}

/** A date input's day as the instant the meeting commands store: midnight UTC. */
export function meetingDateToStored(day: string, now: Date = new Date()): string {
  if (day === "") return now.toISOString();
  const instant = new Date(`${day}T00:00:00.000Z`);
  return Number.isNaN(instant.getTime()) ? now.toISOString() : instant.toISOString();
}

export function storedToMeetingDate(stored: string | null | undefined): string {
  if (!stored) return "";
  const instant = new Date(stored);
  return Number.isNaN(instant.getTime()) ? "" : instant.toISOString().slice(0, 10);
}

const SEPARATOR = "---";
const DAY = /\d{4}-\d{2}-\d{2}/;

export function joinDescription(wording: string, notes: string): string | null {
  if (wording !== "" && notes !== "") return `${wording}\n\n${SEPARATOR}\n\n${notes}`;
  if (wording !== "") return wording;
  if (notes !== "") return notes;
  return null;
}

// Only the first separator divides: notes that hold "---" themselves come back whole.
export function splitDescription(description: string | null | undefined): {
  wording: string;
  notes: string;
  wordingDate: string | null;
} {
  const text = description ?? "";
  const at = text.indexOf(SEPARATOR);
  if (at < 0) return { wording: "", notes: text, wordingDate: null };
  const wording = text.slice(0, at).trim();
  return { wording, notes: text.slice(at + SEPARATOR.length).trim(), wordingDate: DAY.exec(wording)?.[0] ?? null };
}

/** The wording with its first date placeholder filled; later date changes leave it alone. */
export function fillWordingDate(wording: string, day: string): string {
  return wording.replace("{{EFFECTIVE_DATE}}", () => day);
}

/** The last part of a chosen path, which becomes the document name. */
export function fileName(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] ?? path;
}

const orNull = (text: string): string | null => (text === "" ? null : text);
const orAbsent = (text: string): string | undefined => (text === "" ? undefined : text);
const zeroAsNull = (number: number): number | null => (number === 0 ? null : number);

export function assetTypeOf(values: FormValues): string {
  if (values.assetType !== "custom") return values.assetType;
  return values.customAssetType === "" ? "custom" : values.customAssetType;
}

const SCHEMAS: Readonly<Record<EntityTab, z.ZodTypeAny>> = {
  beneficiaries: beneficiarySchema,
  trustees: trusteeSchema,
  grantors: grantorSchema,
  representatives: representativeSchema,
  trust_protectors: trustProtectorSchema,
  assets: assetSchema,
  documents: documentSchema,
  meeting_minutes: meetingMinuteSchema,
};

export function schemaFor(tab: EntityTab): z.ZodTypeAny {
  return SCHEMAS[tab];
}

function contactValidated(values: FormValues) {
  return {
    name: values.name,
    email: orAbsent(values.email),
    phone: orAbsent(values.phone),
    address: orAbsent(values.address),
    city: orAbsent(values.city),
    state: orAbsent(values.state),
    zip: orAbsent(values.zip),
  };
}

/** What the kind's schema checks. */
export function validatedObject(tab: EntityTab, values: FormValues): Record<string, unknown> {
  switch (tab) {
    case "beneficiaries":
      return {
        ...contactValidated(values),
        relationship: orAbsent(values.relationship),
        conditions: values.isPrimary ? undefined : orAbsent(values.conditions),
        percentage: zeroAsNull(numberOf(values.percentage)),
        is_primary: values.isPrimary,
      };
    case "trustees":
      return {
        ...contactValidated(values),
        compensation: orAbsent(values.compensation),
        successor_for: values.role === "successor" ? orAbsent(values.successor) : undefined,
        role: values.role,
      };
    case "grantors":
      return { ...contactValidated(values), conditions: orAbsent(values.conditions) };
    case "representatives":
      return { ...contactValidated(values), authority: orAbsent(values.authority) };
    case "trust_protectors":
      return { ...contactValidated(values), powers: orAbsent(values.powers), conditions: orAbsent(values.conditions) };
    case "assets":
      return {
        name: values.name,
        type: values.assetType,
        description: orAbsent(values.notes),
        account_number: orAbsent(values.accountNumber),
        institution: orAbsent(values.institution),
        location: orAbsent(values.address),
        value: zeroAsNull(numberOf(values.value)),
      };
    case "meeting_minutes":
      return {
        meeting_date: values.name,
        meeting_name: orAbsent(values.meetingName),
        meeting_time: orAbsent(values.meetingTime),
        meeting_type: orAbsent(values.meetingType),
        location: orAbsent(values.location),
        attendees: orAbsent(values.attendees),
        agenda: orAbsent(values.agenda),
        discussion: orAbsent(values.discussion),
        decisions: orAbsent(values.decisions),
        action_items: orAbsent(values.actionItems),
        next_meeting_date: orAbsent(values.nextMeetingDate),
        conducted_by: orAbsent(values.conductedBy),
        notes: orAbsent(values.meetingNotes),
        votes_for: zeroAsNull(numberOf(values.votesFor)),
        votes_against: zeroAsNull(numberOf(values.votesAgainst)),
        votes_abstain: zeroAsNull(numberOf(values.votesAbstain)),
      };
    case "documents":
      return { name: values.name };
  }
}

function contactData(values: FormValues) {
  return {
    email: orNull(values.email),
    phone: orNull(values.phone),
    address: orNull(values.address),
    city: orNull(values.city),
    state: orNull(values.state),
    zip: orNull(values.zip),
  };
}

/**
 * The data object of `create_entity` (no edited record) or `update_entity`. An edit sends back the
 * loaded values of columns that the update rewrites but the form does not show, so saving keeps them.
 */
export function dataObject(tab: EntityTab, values: FormValues, editing: EntityRecord | null): Record<string, unknown> {
  const name = tab === "meeting_minutes" ? values.meetingName : values.name;
  switch (tab) {
    case "beneficiaries":
      return {
        name,
        ...contactData(values),
        relationship: orNull(values.relationship),
        // The conditions belong to a contingent share: a primary one stores none.
        conditions: values.isPrimary ? null : orNull(values.conditions),
        percentage: numberOf(values.percentage),
        is_primary: values.isPrimary,
      };
    case "trustees":
      return {
        name,
        ...contactData(values),
        compensation: orNull(values.compensation),
        // Only a successor succeeds someone.
        successor_for: values.role === "successor" ? orNull(values.successor) : null,
        role: values.role,
      };
    case "grantors":
      return { name, ...contactData(values) };
    case "representatives":
      return { name, ...contactData(values), authority: orNull(values.authority) };
    case "trust_protectors": {
      const kept = editing as TrustProtector | null;
      return {
        name,
        ...contactData(values),
        powers: orNull(values.powers),
        conditions: orNull(values.conditions),
        ...(kept ? { role: kept.role ?? null, contact: kept.contact ?? null } : {}),
      };
    }
    case "assets": {
      const realEstate = values.assetType === "real_estate";
      const data: Record<string, unknown> = {
        name,
        [editing ? "asset_type" : "type"]: assetTypeOf(values),
        value: dollarsToCents(numberOf(values.value)),
        institution: orNull(values.institution),
        account_number: orNull(values.accountNumber),
        description: joinDescription(values.transferWording, values.notes),
        address: realEstate ? values.address : null,
        city: realEstate ? values.city : null,
        state: realEstate ? values.state : null,
        zip: realEstate ? values.zip : null,
      };
      if (editing) data.allocated_to = (editing as Asset).allocated_to ?? null;
      return data;
    }
    case "documents":
      if (editing) {
        const kept = editing as Document;
        return {
          name,
          doc_type: kept.doc_type ?? null,
          file_path: values.filePath === "" ? (kept.file_path ?? null) : values.filePath,
          is_notarized: values.isNotarized,
        };
      }
      return { name, type: "uploaded", file_path: orNull(values.filePath), is_notarized: values.isNotarized };
    case "meeting_minutes":
      return {
        name,
        meeting_date: meetingDateToStored(values.name),
        meeting_time: orNull(values.meetingTime),
        meeting_type: orNull(values.meetingType),
        location: orNull(values.location),
        attendees: orNull(values.attendees),
        agenda: orNull(values.agenda),
        discussion: orNull(values.discussion),
        decisions: orNull(values.decisions),
        action_items: orNull(values.actionItems),
        next_meeting_date: orNull(values.nextMeetingDate),
        conducted_by: orNull(values.conductedBy),
        notes: orNull(values.meetingNotes),
        votes_for: zeroAsNull(numberOf(values.votesFor)),
        votes_against: zeroAsNull(numberOf(values.votesAgainst)),
        votes_abstain: zeroAsNull(numberOf(values.votesAbstain)),
      };
  }
}

/**
 * The beneficiary ids to store as an asset's links after a save, or null to leave the links
 * alone. An edit stores the ticks whenever they differ from the links it began with, an empty
 * list included; when those links could not be read it cannot tell a cleared list from one never
 * loaded, and stores only ticks the user made.
 */
export function allocationToStore(values: FormValues, editing: boolean): string[] | null {
  if (!editing || values.linkedAllocation === null) return values.allocation.length > 0 ? values.allocation : null;
  const linked = values.linkedAllocation;
  const same = linked.length === values.allocation.length && linked.every((id, i) => values.allocation[i] === id);
  return same ? null : values.allocation;
}

const PERSON_TYPES: readonly EntityType[] = ["beneficiary", "trustee", "grantor", "representative", "trust_protector"];

const blank = (value: unknown): boolean => typeof value !== "string" || value.trim() === "";

/** The second check before adding: what a kind cannot be stored without. */
export function checkRequiredFields(entityType: EntityType, data: Record<string, unknown>): FieldIssue[] {
  const issues: FieldIssue[] = [];
  const name = entityType === "meeting_minute" ? data.meeting_date : data.name;
  if (blank(name)) issues.push({ field: "name", message: "Name is required" });
  if (PERSON_TYPES.includes(entityType)) {
    if (blank(data.email)) issues.push({ field: "email", message: "Email is required" });
    if (blank(data.address) && blank(data.phone)) {
      issues.push({ field: "contact", message: "Either address or phone is required" });
    }
  }
  if (entityType === "asset" && blank(data.type)) issues.push({ field: "type", message: "Asset type is required" });
  return issues;
}

const text = (value: string | null | undefined): string => value ?? "";

/** The form's values for editing a record; the allocation ticks start empty. */
export function loadForEdit(tab: EntityTab, record: EntityRecord, current: FormValues): FormValues {
  const r = record as Partial<Beneficiary & Trustee & Representative & TrustProtector>;
  const base: FormValues = {
    ...current,
    name: text(record.name),
    email: text(r.email),
    phone: text(r.phone),
    address: text(r.address),
    city: text(r.city),
    state: text(r.state),
    zip: text(r.zip),
    relationship: text(r.relationship),
    compensation: text(r.compensation),
    successor: text(r.successor_for),
    conditions: text(r.conditions),
    authority: text(r.authority),
    powers: text(r.powers),
    role: r.role ? r.role : "primary",
    percentage: String(r.percentage ?? 0),
    isPrimary: r.is_primary !== false,
    allocation: [],
    linkedAllocation: null,
    filePath: "",
  };
  if (tab === "assets") {
    const asset = record as Asset;
    const known = asset.asset_type !== null && KNOWN_ASSET_TYPES.includes(asset.asset_type);
    const description = splitDescription(asset.description);
    return {
      ...base,
      assetType: known ? (asset.asset_type as string) : "custom",
      customAssetType: known ? "" : text(asset.asset_type),
      value: String(centsToDollars(asset.value)),
      institution: text(asset.institution),
      accountNumber: text(asset.account_number),
      address: text(asset.address),
      city: text(asset.city),
      state: text(asset.state),
      zip: text(asset.zip),
      transferWording: description.wording,
      wordingDate: description.wordingDate ?? base.wordingDate,
      notes: description.notes,
    };
  }
  if (tab === "meeting_minutes") {
    const meeting = record as MeetingMinute;
    return {
      ...base,
      meetingName: "",
      name: storedToMeetingDate(meeting.meeting_date),
      meetingTime: text(meeting.meeting_time),
      meetingType: text(meeting.meeting_type),
      location: text(meeting.location),
      attendees: text(meeting.attendees),
      agenda: text(meeting.agenda),
      discussion: text(meeting.discussion),
      decisions: text(meeting.decisions),
      actionItems: text(meeting.action_items),
      nextMeetingDate: text(meeting.next_meeting_date),
      conductedBy: text(meeting.conducted_by),
      meetingNotes: text(meeting.notes),
      votesFor: String(meeting.votes_for ?? 0),
      votesAgainst: String(meeting.votes_against ?? 0),
      votesAbstain: String(meeting.votes_abstain ?? 0),
    };
  }
  if (tab === "documents") {
    return { ...base, isNotarized: (record as Document).is_notarized === true };
  }
  return base;
}
