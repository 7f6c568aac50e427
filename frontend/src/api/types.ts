// The JSON forms of the records that the commands answer with, one type each. Keys are the back
// end's snake_case; optional columns arrive as null.

export type Text = string | null;

export interface Trust {
  id: string;
  name: string;
  type: string;
  state: Text;
  created_at: string;
  updated_at: string;
  established_date: Text;
  effective_date: Text;
  terms: Text;
  is_draft: boolean;
  is_encrypted: boolean;
  /** JSON text of an object (tax_id, auto_regenerate, title_format). */
  trust_settings: Text;
  terms_notarized: boolean | null;
}

interface EntityBase {
  id: string;
  trust_id: string;
  name: string;
  created_at: string;
  updated_at: string;
}

interface ContactFields {
  address: Text;
  city: Text;
  state: Text;
  zip: Text;
  email: Text;
  phone: Text;
}

export interface Beneficiary extends EntityBase, ContactFields {
  relationship: Text;
  date_of_birth: Text;
  percentage: number | null;
  is_primary: boolean | null;
  conditions: Text;
}

export interface Trustee extends EntityBase, ContactFields {
  role: Text;
  date_of_birth: Text;
  powers: Text;
  compensation: Text;
  successor_for: Text;
}

export interface Grantor extends EntityBase, ContactFields {
  conditions: Text;
}

export interface GrantorVersion extends ContactFields {
  id: string;
  grantor_id: string;
  version: number;
  name: string;
  conditions: Text;
  created_at: string;
}

export interface Representative extends EntityBase, ContactFields {
  role: Text;
  authority: Text;
}

export interface TrustProtector extends EntityBase, ContactFields {
  role: Text;
  contact: Text;
  powers: Text;
  conditions: Text;
}

export interface Asset extends EntityBase {
  asset_type: Text;
  description: Text;
  /** cents */
  value: number | null;
  account_number: Text;
  institution: Text;
  location: Text;
  allocated_to: Text;
  notes: Text;
  address: Text;
  city: Text;
  state: Text;
  zip: Text;
}

export interface Document extends EntityBase {
  doc_type: Text;
  file_path: Text;
  file_hash: Text;
  is_notarized: boolean | null;
  notarization_date: Text;
  notarization_doc: Text;
}

export interface MeetingMinute extends EntityBase {
  meeting_date: Text;
  meeting_time: Text;
  meeting_type: Text;
  location: Text;
  attendees: Text;
  agenda: Text;
  discussion: Text;
  decisions: Text;
  votes_for: number | null;
  votes_against: number | null;
  votes_abstain: number | null;
  action_items: Text;
  next_meeting_date: Text;
  conducted_by: Text;
  notes: Text;
}

export interface EntityResponse {
  trust: Trust | null;
  beneficiaries: Beneficiary[];
  trustees: Trustee[];
  grantors: Grantor[];
  representatives: Representative[];
  trust_protectors: TrustProtector[];
  assets: Asset[];
  documents: Document[];
  meeting_minutes: MeetingMinute[];
}

/** The `entityType` argument of the entity commands. */
export type EntityType =
  | "grantor"
  | "trustee"
  | "beneficiary"
  | "trust_protector"
  | "representative"
  | "asset"
  | "document"
  | "meeting_minute";

export interface UnlockResult {
  success: boolean;
  failed_attempts: number;
  lockout_seconds: number | null;
}

export interface LockStatus {
  has_passphrase: boolean;
  is_locked: boolean;
  lockout_until: number | null;
}

export interface AuditLogEntry {
  id: string;
  trust_id: Text;
  action: string;
  entity_type: string;
  entity_id: string;
  details: string;
  timestamp: string;
}

export interface ClauseTemplate {
  id: string;
  name: string;
  description: string;
  type: string;
  default_terms: string;
  required_fields: string;
  category: Text;
}

/** One element of a clause configuration (the JSON text that the clause commands answer). */
export interface ClauseConfig {
  clause_id: string;
  category: string;
  is_included: boolean;
  custom_text: Text;
  order: number;
}

export interface Amendment {
  id: string;
  trust_id: string;
  name: string;
  description: Text;
  effective_date: Text;
  status: string;
  created_at: string;
  updated_at: string;
}

export interface AmendmentClause {
  id: string;
  amendment_id: string;
  clause_id: Text;
  action: string;
  original_text: Text;
  new_text: string;
  is_included_in_terms: boolean;
  created_at: string;
}

export interface AmendmentSignature {
  id: string;
  amendment_id: string;
  signer_name: string;
  signer_type: string;
  signed_date: string;
  notes: Text;
  created_at: string;
}

export interface TermsVersion {
  id: string;
  trust_id: string;
  version_number: number;
  terms_text: string;
  generated_from_amendment_id: Text;
  created_at: string;
}
