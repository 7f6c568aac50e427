// Generated from the command table (src/app/command_table.cpp) and the records' field tables
// (src/records) by tools/write_page_interface.cpp; do not edit. Regenerate with
//   cmake --build build --target page_interface
// Replies that the tables cannot type are declared in src/app/page_interface.cpp; their types and
// the parsing of the JSON text some of them carry are in ./replies.ts.

import { invoke } from "./invoke";
import {
  parseJsonText,
  parseStoredClauseConfigs,
  type AmendmentClauseForTerms,
  type AmendmentDetailReply,
  type ClauseTemplate,
  type ImportReport,
  type StoredClauseConfigs,
  type TermsJson,
} from "./replies";

// ---- records, as their JSON text form carries them ----

export interface Amendment {
  id: string;
  trust_id: string;
  name: string;
  description: string | null;
  effective_date: string | null;
  status: string;
  created_at: string;
  updated_at: string | null;
}

export interface AmendmentClause {
  id: string;
  amendment_id: string;
  clause_id: string | null;
  action: string;
  original_text: string | null;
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
  notes: string | null;
  created_at: string;
}

export interface Asset {
  id: string;
  trust_id: string;
  name: string;
  asset_type: string | null;
  description: string | null;
  value: number | null;
  account_number: string | null;
  institution: string | null;
  location: string | null;
  allocated_to: string | null;
  notes: string | null;
  address: string | null;
  city: string | null;
  state: string | null;
  zip: string | null;
  created_at: string | null;
  updated_at: string | null;
}

export interface AuditLogEntry {
  id: string;
  trust_id: string;
  action: string;
  entity_type: string;
  entity_id: string;
  details: string;
  timestamp: string;
}

export interface Beneficiary {
  id: string;
  trust_id: string;
  name: string;
  relationship: string | null;
  date_of_birth: string | null;
  address: string | null;
  city: string | null;
  state: string | null;
  zip: string | null;
  email: string | null;
  phone: string | null;
  percentage: number | null;
  is_primary: boolean | null;
  conditions: string | null;
  created_at: string | null;
  updated_at: string | null;
}

export interface Document {
  id: string;
  trust_id: string;
  name: string;
  doc_type: string | null;
  file_path: string | null;
  file_hash: string | null;
  is_notarized: boolean | null;
  notarization_date: string | null;
  notarization_doc: string | null;
  created_at: string | null;
  updated_at: string | null;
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

export interface Grantor {
  id: string;
  trust_id: string;
  name: string;
  address: string | null;
  city: string | null;
  state: string | null;
  zip: string | null;
  email: string | null;
  phone: string | null;
  conditions: string | null;
  created_at: string | null;
  updated_at: string | null;
}

export interface GrantorVersion {
  id: string;
  grantor_id: string;
  version: number;
  name: string | null;
  address: string | null;
  city: string | null;
  state: string | null;
  zip: string | null;
  email: string | null;
  phone: string | null;
  conditions: string | null;
  created_at: string;
}

export interface LockStatus {
  has_passphrase: boolean;
  is_locked: boolean;
  lockout_until: number | null;
}

export interface MeetingMinute {
  id: string;
  trust_id: string;
  name: string | null;
  meeting_date: string;
  meeting_time: string | null;
  meeting_type: string | null;
  location: string | null;
  attendees: string | null;
  agenda: string | null;
  discussion: string | null;
  decisions: string | null;
  votes_for: number | null;
  votes_against: number | null;
  votes_abstain: number | null;
  action_items: string | null;
  next_meeting_date: string | null;
  conducted_by: string | null;
  notes: string | null;
  created_at: string | null;
  updated_at: string | null;
}

export interface Representative {
  id: string;
  trust_id: string;
  name: string;
  role: string | null;
  phone: string | null;
  email: string | null;
  address: string | null;
  city: string | null;
  state: string | null;
  zip: string | null;
  authority: string | null;
  created_at: string | null;
  updated_at: string | null;
}

export interface TermsVersion {
  id: string;
  trust_id: string;
  version_number: number;
  terms_text: string;
  generated_from_amendment_id: string | null;
  created_at: string;
}

export interface Trust {
  id: string;
  name: string;
  type: string;
  state: string | null;
  created_at: string;
  updated_at: string;
  established_date: string | null;
  effective_date: string | null;
  terms: string | null;
  is_draft: boolean;
  is_encrypted: boolean;
  trust_settings: string | null;
  terms_notarized: boolean | null;
}

export interface TrustProtector {
  id: string;
  trust_id: string;
  name: string | null;
  role: string | null;
  phone: string | null;
  email: string | null;
  address: string | null;
  city: string | null;
  state: string | null;
  zip: string | null;
  contact: string | null;
  powers: string | null;
  conditions: string | null;
  created_at: string | null;
  updated_at: string | null;
}

export interface Trustee {
  id: string;
  trust_id: string;
  name: string;
  role: string | null;
  date_of_birth: string | null;
  address: string | null;
  city: string | null;
  state: string | null;
  zip: string | null;
  email: string | null;
  phone: string | null;
  powers: string | null;
  compensation: string | null;
  successor_for: string | null;
  created_at: string | null;
  updated_at: string | null;
}

export interface UnlockResult {
  success: boolean;
  failed_attempts: number;
  lockout_seconds: number | null;
}

// ---- commands: the page's only way to call the application ----

export function ping(): Promise<string> {
  return invoke<string>("ping");
}

export function unlockApp(args: { passphrase: string }): Promise<UnlockResult> {
  return invoke<UnlockResult>("unlock_app", { passphrase: args.passphrase });
}

export function getLockState(): Promise<LockStatus> {
  return invoke<LockStatus>("get_lock_state");
}

export function initLockState(): Promise<boolean> {
  return invoke<boolean>("init_lock_state");
}

export function lockApp(): Promise<null> {
  return invoke<null>("lock_app");
}

export function setPassphrase(args: { passphrase: string }): Promise<string> {
  return invoke<string>("set_passphrase", { passphrase: args.passphrase });
}

export function getAppLockEnabled(): Promise<boolean> {
  return invoke<boolean>("get_app_lock_enabled");
}

export function setAppLockEnabled(args: { enabled: boolean }): Promise<null> {
  return invoke<null>("set_app_lock_enabled", { enabled: args.enabled });
}

export function getInactivityTimeout(): Promise<number> {
  return invoke<number>("get_inactivity_timeout");
}

export function setInactivityTimeout(args: { minutes: number }): Promise<null> {
  return invoke<null>("set_inactivity_timeout", { minutes: args.minutes });
}

export function changePassphrase(args: { currentPassphrase: string; newPassphrase: string }): Promise<string> {
  return invoke<string>("change_passphrase", { currentPassphrase: args.currentPassphrase, newPassphrase: args.newPassphrase });
}

export function resetPassphraseWithRecovery(args: { recoveryCode: string; newPassphrase: string }): Promise<string> {
  return invoke<string>("reset_passphrase_with_recovery", { recoveryCode: args.recoveryCode, newPassphrase: args.newPassphrase });
}

export function getRecoveryCodes(): Promise<string[]> {
  return invoke<string[]>("get_recovery_codes");
}

export function verifyRecoveryCode(args: { code: string }): Promise<boolean> {
  return invoke<boolean>("verify_recovery_code", { code: args.code });
}

export function getAuditLogs(args: { trustId?: string | null; limit?: number | null } = {}): Promise<AuditLogEntry[]> {
  return invoke<AuditLogEntry[]>("get_audit_logs", { trustId: args.trustId, limit: args.limit });
}

export function checkLockStatus(): Promise<boolean> {
  return invoke<boolean>("check_lock_status");
}

export function hasPassphrase(): Promise<boolean> {
  return invoke<boolean>("has_passphrase");
}

export function setExportReveal(args: { reveal: boolean }): Promise<null> {
  return invoke<null>("set_export_reveal", { reveal: args.reveal });
}

export function createTrust(args: { name: string; trustType: string; state?: string | null; effectiveDate?: string | null }): Promise<Trust> {
  return invoke<Trust>("create_trust", { name: args.name, trustType: args.trustType, state: args.state, effectiveDate: args.effectiveDate });
}

export function getTrusts(): Promise<Trust[]> {
  return invoke<Trust[]>("get_trusts");
}

export function getTrust(args: { id: string }): Promise<Trust> {
  return invoke<Trust>("get_trust", { id: args.id });
}

export function updateTrust(args: { id: string; name?: string | null; trustType?: string | null; state?: string | null; effectiveDate?: string | null; isDraft?: boolean | null }): Promise<Trust> {
  return invoke<Trust>("update_trust", { id: args.id, name: args.name, trustType: args.trustType, state: args.state, effectiveDate: args.effectiveDate, isDraft: args.isDraft });
}

export function deleteTrust(args: { id: string }): Promise<null> {
  return invoke<null>("delete_trust", { id: args.id });
}

export function getEntities(args: { trustId: string }): Promise<EntityResponse> {
  return invoke<EntityResponse>("get_entities", { trustId: args.trustId });
}

export function createEntity(args: { entityType: string; trustId: string; name: string; data: unknown }): Promise<string> {
  return invoke<string>("create_entity", { entityType: args.entityType, trustId: args.trustId, name: args.name, data: args.data });
}

export function updateEntity(args: { entityType: string; id: string; trustId: string; data: unknown }): Promise<string> {
  return invoke<string>("update_entity", { entityType: args.entityType, id: args.id, trustId: args.trustId, data: args.data });
}

export function deleteEntity(args: { entityType: string; id: string; trustId: string }): Promise<null> {
  return invoke<null>("delete_entity", { entityType: args.entityType, id: args.id, trustId: args.trustId });
}

export function getAssetBeneficiaries(args: { assetId: string }): Promise<string[]> {
  return invoke<string[]>("get_asset_beneficiaries", { assetId: args.assetId });
}

export function setAssetBeneficiaries(args: { assetId: string; beneficiaryIds: string[] }): Promise<null> {
  return invoke<null>("set_asset_beneficiaries", { assetId: args.assetId, beneficiaryIds: args.beneficiaryIds });
}

export function getTrustTaxId(args: { trustId: string }): Promise<string | null> {
  return invoke<string | null>("get_trust_tax_id", { trustId: args.trustId });
}

export function setTrustTaxId(args: { trustId: string; taxId: string }): Promise<null> {
  return invoke<null>("set_trust_tax_id", { trustId: args.trustId, taxId: args.taxId });
}

export function clearTrustTaxId(args: { trustId: string }): Promise<null> {
  return invoke<null>("clear_trust_tax_id", { trustId: args.trustId });
}

export function getTemplates(): Promise<ClauseTemplate[]> {
  return invoke<ClauseTemplate[]>("get_templates");
}

export function createGrantorVersion(args: { grantorId: string }): Promise<GrantorVersion> {
  return invoke<GrantorVersion>("create_grantor_version", { grantorId: args.grantorId });
}

export function getGrantorVersions(args: { grantorId: string; entityType: string }): Promise<GrantorVersion[]> {
  return invoke<GrantorVersion[]>("get_grantor_versions", { grantorId: args.grantorId, entityType: args.entityType });
}

export function restoreGrantorVersion(args: { versionId: string }): Promise<GrantorVersion> {
  return invoke<GrantorVersion>("restore_grantor_version", { versionId: args.versionId });
}

export function generateTermsCommand(args: { trustId: string }): Promise<string> {
  return invoke<string>("generate_terms_command", { trustId: args.trustId });
}

export function generateTermsPreviewCommand(args: { trustId: string }): Promise<string> {
  return invoke<string>("generate_terms_preview_command", { trustId: args.trustId });
}

export function updateTrustTerms(args: { trustId: string; terms: string }): Promise<null> {
  return invoke<null>("update_trust_terms", { trustId: args.trustId, terms: args.terms });
}

export function updateTrustTermsNotarized(args: { trustId: string; notarized: boolean }): Promise<null> {
  return invoke<null>("update_trust_terms_notarized", { trustId: args.trustId, notarized: args.notarized });
}

export async function getTrustClauseConfigs(args: { trustId: string }): Promise<StoredClauseConfigs> {
  return parseStoredClauseConfigs(await invoke<string>("get_trust_clause_configs", { trustId: args.trustId }));
}

export function saveTrustClauseConfigs(args: { trustId: string; clauses: string }): Promise<null> {
  return invoke<null>("save_trust_clause_configs", { trustId: args.trustId, clauses: args.clauses });
}

export async function getTempClauseConfigs(args: { trustId: string }): Promise<StoredClauseConfigs> {
  return parseStoredClauseConfigs(await invoke<string>("get_temp_clause_configs", { trustId: args.trustId }));
}

export function saveTempClauseConfigs(args: { trustId: string; clauses: string }): Promise<null> {
  return invoke<null>("save_temp_clause_configs", { trustId: args.trustId, clauses: args.clauses });
}

export function checkTempExists(args: { trustId: string }): Promise<boolean> {
  return invoke<boolean>("check_temp_exists", { trustId: args.trustId });
}

export function flushTempToFinal(args: { trustId: string }): Promise<null> {
  return invoke<null>("flush_temp_to_final", { trustId: args.trustId });
}

export async function getAmendments(args: { trustId: string }): Promise<Amendment[]> {
  return parseJsonText(await invoke<string>("get_amendments", { trustId: args.trustId }));
}

export function getAmendmentCount(args: { trustId: string }): Promise<number> {
  return invoke<number>("get_amendment_count", { trustId: args.trustId });
}

export async function getAmendmentDetail(args: { amendmentId: string }): Promise<AmendmentDetailReply> {
  return parseJsonText(await invoke<string>("get_amendment_detail", { amendmentId: args.amendmentId }));
}

export function createAmendment(args: { trustId: string; name: string; description?: string | null; effectiveDate?: string | null }): Promise<Amendment> {
  return invoke<Amendment>("create_amendment", { trustId: args.trustId, name: args.name, description: args.description, effectiveDate: args.effectiveDate });
}

export function deleteAmendment(args: { amendmentId: string }): Promise<null> {
  return invoke<null>("delete_amendment", { amendmentId: args.amendmentId });
}

export function updateAmendmentStatus(args: { amendmentId: string; status: string }): Promise<null> {
  return invoke<null>("update_amendment_status", { amendmentId: args.amendmentId, status: args.status });
}

export function addAmendmentClause(args: { amendmentId: string; clauseId?: string | null; action: string; originalText?: string | null; newText: string; isIncludedInTerms?: boolean | null }): Promise<AmendmentClause> {
  return invoke<AmendmentClause>("add_amendment_clause", { amendmentId: args.amendmentId, clauseId: args.clauseId, action: args.action, originalText: args.originalText, newText: args.newText, isIncludedInTerms: args.isIncludedInTerms });
}

export function addAmendmentSignature(args: { amendmentId: string; signerName: string; signerType: string; signedDate: string; notes?: string | null }): Promise<AmendmentSignature> {
  return invoke<AmendmentSignature>("add_amendment_signature", { amendmentId: args.amendmentId, signerName: args.signerName, signerType: args.signerType, signedDate: args.signedDate, notes: args.notes });
}

export async function getAmendmentClausesForTerms(args: { trustId: string }): Promise<AmendmentClauseForTerms[]> {
  return parseJsonText(await invoke<string>("get_amendment_clauses_for_terms", { trustId: args.trustId }));
}

export function toggleAmendmentClauseInTerms(args: { clauseId: string; isIncluded: boolean }): Promise<null> {
  return invoke<null>("toggle_amendment_clause_in_terms", { clauseId: args.clauseId, isIncluded: args.isIncluded });
}

export function promoteAmendmentClauseToGlobal(args: { clauseId: string }): Promise<null> {
  return invoke<null>("promote_amendment_clause_to_global", { clauseId: args.clauseId });
}

export async function getTermsVersions(args: { trustId: string }): Promise<TermsVersion[]> {
  return parseJsonText(await invoke<string>("get_terms_versions", { trustId: args.trustId }));
}

export async function getVersionDetail(args: { versionId: string }): Promise<TermsVersion> {
  return parseJsonText(await invoke<string>("get_version_detail", { versionId: args.versionId }));
}

export function revertToVersion(args: { trustId: string; versionId: string }): Promise<string> {
  return invoke<string>("revert_to_version", { trustId: args.trustId, versionId: args.versionId });
}

export function exportTermsPdf(args: { trustId: string; outputPath: string; includeAssets?: boolean | null; includeDocuments?: boolean | null }): Promise<string> {
  return invoke<string>("export_terms_pdf", { trustId: args.trustId, outputPath: args.outputPath, includeAssets: args.includeAssets, includeDocuments: args.includeDocuments });
}

export function exportTermsDocx(args: { trustId: string; outputPath: string; includeAssets?: boolean | null; includeDocuments?: boolean | null }): Promise<string> {
  return invoke<string>("export_terms_docx", { trustId: args.trustId, outputPath: args.outputPath, includeAssets: args.includeAssets, includeDocuments: args.includeDocuments });
}

export async function exportTermsJson(args: { trustId: string }): Promise<TermsJson> {
  return parseJsonText(await invoke<string>("export_terms_json", { trustId: args.trustId }));
}

export function exportTermsJsonToFile(args: { trustId: string; outputPath: string }): Promise<string> {
  return invoke<string>("export_terms_json_to_file", { trustId: args.trustId, outputPath: args.outputPath });
}

export function generateCertificate(args: { trustId: string; selectedPowers?: string[] | null }): Promise<string> {
  return invoke<string>("generate_certificate", { trustId: args.trustId, selectedPowers: args.selectedPowers });
}

export function exportCertificatePdf(args: { trustId: string; outputPath: string; selectedPowers?: string[] | null }): Promise<string> {
  return invoke<string>("export_certificate_pdf", { trustId: args.trustId, outputPath: args.outputPath, selectedPowers: args.selectedPowers });
}

export function generateTransferWording(args: { trustId: string; assetType: string }): Promise<string> {
  return invoke<string>("generate_transfer_wording", { trustId: args.trustId, assetType: args.assetType });
}

export function exportFullBackup(args: { outputPath: string }): Promise<string> {
  return invoke<string>("export_full_backup", { outputPath: args.outputPath });
}

export async function importFullBackup(args: { backupPath: string; backupPassphrase?: string | null }): Promise<ImportReport> {
  return parseJsonText(await invoke<string>("import_full_backup", { backupPath: args.backupPath, backupPassphrase: args.backupPassphrase }));
}

export function exportUnencryptedBackup(args: { outputPath: string }): Promise<string> {
  return invoke<string>("export_unencrypted_backup", { outputPath: args.outputPath });
}
