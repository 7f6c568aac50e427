import type { ClauseConfig, ClauseTemplate, StoredClauseConfigs } from "../../api/types";

export type { AmendmentClauseForTerms } from "../../api/types";

export const CLAUSE_CATEGORY_TABS = [
  { id: "core", label: "Core" },
  { id: "trustee", label: "Trustee" },
  { id: "beneficiary", label: "Beneficiary" },
  { id: "distribution", label: "Distribution" },
  { id: "administrative", label: "Administrative" },
  { id: "special", label: "Special" },
  { id: "amendment", label: "Amendment Clauses" },
] as const;

export type ClauseTab = (typeof CLAUSE_CATEGORY_TABS)[number]["id"];

const DEFAULT_CATEGORIES = ["core", "trustee", "beneficiary", "distribution", "administrative", "special"];

export const VESTING_CLAUSE_ID = "age_based_vesting";
const VESTING_PLACEHOLDER = /\{\{VESTING_AGE\}\}/g;

function excludedFor(trustType: string): string[] {
  if (trustType === "living" || trustType === "revocable") return ["irrevocability_statement"];
  if (["irrevocable", "testamentary", "charitable", "special_needs", "asset_protection"].includes(trustType)) {
    return ["revocability_statement"];
  }
  return ["revocability_statement", "irrevocability_statement"];
}

// The list a trust without a usable stored configuration starts from: every template of the six
// categories in their order, only the fitting core clauses included. It differs on purpose from
// the configuration the back end stores with a new trust (default_clause_config in
// src/commands/trusts.cpp): that one leaves excluded templates out, excludes nothing for an unknown
// type and falls back on one "core_id" item; this one keeps excluded templates listed as not
// included, excludes both statements for an unknown type ("living" when the type is empty), and is
// only shown until the first change stores it. Each is what its callers have always got: keep both.
export function buildDefaultClauseList(templates: ClauseTemplate[], trustType: string): ClauseConfig[] {
  const excluded = excludedFor(trustType || "living");
  const list: ClauseConfig[] = [];
  for (const category of DEFAULT_CATEGORIES) {
    for (const template of templates) {
      if (template.category !== category) continue;
      list.push({
        clause_id: template.id,
        category,
        is_included: category === "core" && !excluded.includes(template.id),
        custom_text: null,
        order: list.length + 1,
      });
    }
  }
  return list;
}

export function clauseText(item: ClauseConfig, template: ClauseTemplate | undefined): string {
  return item.custom_text ?? template?.default_terms ?? "";
}

export function shownVestingAge(text: string): string {
  if (/\{\{VESTING_AGE\}\}/.test(text)) return "25";
  return /\d+/.exec(text)?.[0] ?? "25";
}

export function vestingCustomText(templateText: string, entered: string): string {
  return templateText.replace(VESTING_PLACEHOLDER, entered === "" ? "25" : entered);
}

export function withItem(list: ClauseConfig[], clauseId: string, change: (item: ClauseConfig) => ClauseConfig) {
  return list.map((item) => (item.clause_id === clauseId ? change(item) : item));
}

export function withGlobalTemplate(list: ClauseConfig[], templateId: string, ticked: boolean): ClauseConfig[] {
  if (!ticked) return list.filter((item) => item.clause_id !== templateId);
  return [
    ...list,
    { clause_id: templateId, category: "amendment", is_included: true, custom_text: null, order: list.length + 1 },
  ];
}

// The stored configuration, when it is a list with something in it; otherwise the defaults apply.
export function storedList(stored: StoredClauseConfigs): ClauseConfig[] | null {
  const list = stored.clauses;
  return Array.isArray(list) && list.length > 0 ? (list as ClauseConfig[]) : null;
}
