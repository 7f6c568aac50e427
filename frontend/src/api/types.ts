// The page's types of what the commands answer, from one place: the records are generated from
// the C++ field tables (./commands.ts), the few replies the tables cannot type are declared in
// ./replies.ts. Keys are the back end's snake_case; optional columns arrive as null.

export type {
  Amendment,
  AmendmentClause,
  AmendmentSignature,
  Asset,
  AuditLogEntry,
  Beneficiary,
  Document,
  EntityResponse,
  Grantor,
  GrantorVersion,
  LockStatus,
  MeetingMinute,
  Representative,
  TermsVersion,
  Trust,
  Trustee,
  TrustProtector,
  UnlockResult,
} from "./commands";
export type {
  AmendmentClauseForTerms,
  AmendmentDetailReply,
  ClauseConfig,
  ClauseTemplate,
  ImportReport,
  StoredClauseConfigs,
  TermsJson,
} from "./replies";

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
