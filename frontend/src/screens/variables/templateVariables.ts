// The placeholders that the terms generator fills, with what it puts in for each, grouped for the
// variables panel. The clause lists are this catalogue's own data (the panel shows their length);
// they are not read from the template texts.

export type VariableCategory =
  | "grantor"
  | "trustee"
  | "beneficiary"
  | "trust"
  | "distribution"
  | "administrative"
  | "special";

export interface TemplateVariable {
  name: string;
  description: string;
  category: VariableCategory;
  clauses: string[];
}

const ASSET_CLAUSES = [
  "asset_assignment_real_estate",
  "asset_assignment_bank_account",
  "asset_assignment_investment",
  "asset_assignment_vehicle",
  "asset_assignment_personal_property",
  "asset_assignment_business",
];

type Entry = [name: string, category: VariableCategory, clauses: string[], description: string];

// Catalogue order: each category's entries together.
const ENTRIES: Entry[] = [
  ["GRANTOR_NAME", "grantor", ["trust_declaration", "grantor_identification", ...ASSET_CLAUSES],
    "Full name(s) of the grantor(s), comma-separated if multiple"],
  ["GRANTOR_VERSION_NAME", "grantor", ["trust_declaration"], "Name from the most recent grantor version snapshot"],
  ["GRANTOR_ADDRESS", "grantor", ["grantor_identification"], "Street address of the first grantor"],
  ["GRANTOR_CITY", "grantor", ["grantor_identification"], "City of the first grantor"],
  ["GRANTOR_STATE", "grantor", ["grantor_identification"], "State of the first grantor"],
  ["GRANTOR_ZIP", "grantor", ["grantor_identification"], "ZIP code of the first grantor"],
  ["GRANTOR_EMAIL", "grantor", ["grantor_identification"], "E-mail address of the first grantor"],

  ["TRUSTEE_NAME", "trustee", ["trustee_appointment", ...ASSET_CLAUSES], "Name of the primary trustee"],
  ["TRUSTEE_ADDRESS", "trustee", ["trustee_appointment"], "Street address of the primary trustee"],
  ["TRUSTEE_CITY", "trustee", ["trustee_appointment"], "City of the primary trustee"],
  ["TRUSTEE_STATE", "trustee", ["trustee_appointment"], "State of the primary trustee"],
  ["TRUSTEE_ZIP", "trustee", ["trustee_appointment"], "ZIP code of the primary trustee"],
  ["TRUSTEE_EMAIL", "trustee", ["trustee_appointment"], "E-mail address of the primary trustee"],
  ["TRUSTEE_PHONE", "trustee", ["trustee_appointment"], "Telephone number of the primary trustee"],
  ["SUCCESSOR_TRUSTEE_NAME", "trustee", ["successor_trustee"], "Name of the first successor trustee"],
  ["CO_TRUSTEE_NAMES", "trustee", ["trustee_appointment"], "Comma-separated names of co-trustees"],

  ["BENEFICIARY_DETAILS", "beneficiary", ["beneficiary_designation"],
    "Per-person sentences listing each primary beneficiary and their percentage share"],
  ["BENEFICIARY_NAME", "beneficiary", ["beneficiary_designation"], "Names of the primary beneficiaries"],
  ["BENEFICIARY_RELATIONSHIP", "beneficiary", ["beneficiary_designation"], "Relationship of the first beneficiary to the grantor"],
  ["BENEFICIARY_ADDRESS", "beneficiary", ["beneficiary_designation"], "Street address of the first beneficiary"],
  ["BENEFICIARY_CITY", "beneficiary", ["beneficiary_designation"], "City of the first beneficiary"],
  ["BENEFICIARY_STATE", "beneficiary", ["beneficiary_designation"], "State of the first beneficiary"],
  ["BENEFICIARY_ZIP", "beneficiary", ["beneficiary_designation"], "ZIP code of the first beneficiary"],
  ["BENEFICIARY_PERCENTAGE", "beneficiary", ["beneficiary_designation"],
    "Combined distribution percentage for all primary beneficiaries"],
  ["BENEFICIARY_LIST", "beneficiary", ["contingent_beneficiary"],
    "Comma-separated names of all beneficiaries (for contingent/remainder clauses)"],
  ["PRIMARY_OR_CONTINGENT", "beneficiary", ["beneficiary_designation", "contingent_beneficiary"],
    "Primary when the trust has primary beneficiaries, otherwise Contingent"],

  ["TRUST_NAME", "trust", ["trust_declaration", ...ASSET_CLAUSES, "age_based_vesting"], "Name of the trust"],
  ["TRUST_TYPE", "trust", ["trust_declaration", "revocability_statement", "irrevocability_statement"],
    "Type of trust (revocable, irrevocable, etc.)"],
  ["TRUST_STATE", "trust", ["governing_law"], "State whose law governs the trust"],
  ["GOVERNING_STATE", "trust", ["governing_law", "successor_trustee", "trustee_compensation"],
    "Governing state of the trust"],
  ["EFFECTIVE_DATE", "trust", ["trust_declaration", "trust_effective_date", ...ASSET_CLAUSES],
    "Date the trust becomes effective"],
  ["ESTABLISHED_DATE", "trust", ["trust_effective_date"], "Date the trust was established"],
  ["REVOCABILITY_STATEMENT", "trust", ["revocability_statement", "irrevocability_statement"],
    "The word revocable or irrevocable, from the trust type"],
  ["REVOCABILITY_LANGUAGE", "trust", ["revocability_statement", "irrevocability_statement"],
    "Whether the grantor retains the right to amend or revoke"],
  ["REVOCABILITY_POWER", "trust", ["revocability_statement", "irrevocability_statement"],
    "Sentence on the grantor's power to amend or revoke the trust"],

  ["DISTRIBUTION_STANDARD", "distribution", ["distribution_standard"],
    "Standard for distributions (e.g., HEMS, sole discretion)"],
  ["REMAINDER_DISTRIBUTION", "distribution", ["trust_termination"],
    "Names of the beneficiaries who take the remainder at termination"],
  ["VESTING_AGE", "distribution", ["age_based_vesting"], "Age at which a beneficiary becomes fully vested in their share"],

  ["SPENDTHRIFT_EXCEPTIONS", "special", ["spendthrift_clause"], "Exceptions to the spendthrift protection"],

  ["TRUST_PROTECTOR_NAME", "administrative", ["trustee_powers"], "Name of the trust protector"],
  ["TRUST_PROTECTOR_POWERS", "administrative", ["trustee_powers"], "Powers held by the trust protector"],
  ["BOND_STATEMENT", "administrative", ["trustee_bond"], "Whether the trustee must post a bond"],
  ["SPECIAL_NEEDS_BENEFICIARY", "administrative", ["distribution_standard"], "Special needs trust distribution language"],
  ["CHARITABLE_BENEFICIARY", "administrative", ["distribution_standard"], "Charitable trust distribution language"],
  ["TOTAL_ASSET_VALUE", "administrative", ASSET_CLAUSES, "Total value of all trust assets in dollars"],
  ["ASSET_ALLOCATION", "administrative", ASSET_CLAUSES, "List of the trust's assets with their values"],
];

export const TEMPLATE_VARIABLES: ReadonlyMap<string, TemplateVariable> = new Map(
  ENTRIES.map(([name, category, clauses, description]) => [name, { name, description, category, clauses }]),
);

export const VARIABLE_CATEGORY_LABELS: Record<VariableCategory, string> = {
  grantor: "Grantor",
  trustee: "Trustee",
  beneficiary: "Beneficiary",
  trust: "Trust",
  distribution: "Distribution",
  administrative: "Administrative",
  special: "Special",
};

export const VARIABLE_CATEGORY_ORDER: VariableCategory[] = [
  "beneficiary",
  "grantor",
  "trustee",
  "trust",
  "distribution",
  "administrative",
  "special",
];

/** A placeholder: word characters between double braces; the generator's syntax. */
export const PLACEHOLDER_PATTERN = /\{\{(\w+)\}\}/g;

/** The variable names of the placeholders in a text, one per occurrence, in order. */
export function placeholdersIn(text: string): string[] {
  return Array.from(text.matchAll(PLACEHOLDER_PATTERN), (match) => match[1]);
}

export function variableDescription(name: string): string {
  return TEMPLATE_VARIABLES.get(name)?.description ?? "(no description)";
}

export interface VariableGroup {
  category: VariableCategory;
  label: string;
  variables: TemplateVariable[];
}

// The trimmed search decides whether to filter; the match itself uses the text as typed.
export function searchVariables(search: string): VariableGroup[] {
  const needle = search.toLowerCase();
  const all = [...TEMPLATE_VARIABLES.values()];
  const found =
    search.trim() === ""
      ? all
      : all.filter((v) => v.name.toLowerCase().includes(needle) || v.description.toLowerCase().includes(needle));
  return VARIABLE_CATEGORY_ORDER.map((category) => ({
    category,
    label: VARIABLE_CATEGORY_LABELS[category],
    variables: found.filter((v) => v.category === category),
  })).filter((group) => group.variables.length > 0);
}
