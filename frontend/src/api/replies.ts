// The replies whose type the command table cannot give, declared once by hand, and the one place
// where the replies that carry JSON text inside a string are parsed. Which command answers which
// of these is declared beside the generator (src/app/page_interface.cpp); commands.ts calls the
// parsers, so a screen only ever sees the parsed value.

import type { Amendment, AmendmentClause, AmendmentSignature } from "./commands";

/** get_amendment_detail */
export interface AmendmentDetailReply {
  amendment: Amendment;
  clauses: AmendmentClause[];
  signatures: AmendmentSignature[];
}

/** get_amendment_clauses_for_terms: each clause with the name of its amendment. */
export interface AmendmentClauseForTerms extends AmendmentClause {
  amendment_name: string;
}

/** get_templates: one row of the clause template library. */
export interface ClauseTemplate {
  id: string;
  name: string;
  description: string;
  type: string;
  default_terms: string;
  required_fields: string;
  category: string | null;
}

/** One element of a clause configuration (the text the clause commands store and answer). */
export interface ClauseConfig {
  clause_id: string;
  category: string;
  is_included: boolean;
  custom_text: string | null;
  order: number;
}

/**
 * get_trust_clause_configs and get_temp_clause_configs: the configuration as stored, parsed. It is
 * kept exactly as the page sent it, so it is whatever JSON that was; null when there is none.
 */
export interface StoredClauseConfigs {
  clauses: unknown;
}

/** import_full_backup */
export interface ImportReport {
  errors: string[];
  imported: number;
}

/** export_terms_json */
export interface TermsJson {
  generated_at: string;
  state: string | null;
  terms: string;
  trust_id: string;
  trust_name: string;
  trust_type: string;
}

export function parseJsonText<T>(text: string): T {
  return JSON.parse(text) as T;
}

// {"clauses": text}: the configuration's own text is JSON again, or null when none is stored.
export function parseStoredClauseConfigs(text: string): StoredClauseConfigs {
  const outer = JSON.parse(text) as { clauses?: unknown } | null;
  return { clauses: typeof outer?.clauses === "string" ? (JSON.parse(outer.clauses) as unknown) : null };
}
