// The trust types: the wizard offers them in this order; the lists show their labels.

export const TRUST_TYPES = [
  { value: "living", label: "Living Trust", description: "Created during grantor's lifetime" },
  { value: "revocable", label: "Revocable Trust", description: "Can be modified or revoked" },
  { value: "irrevocable", label: "Irrevocable Trust", description: "Cannot be easily modified" },
  { value: "testamentary", label: "Testamentary Trust", description: "Created via will, takes effect at death" },
  { value: "charitable", label: "Charitable Trust", description: "For charitable purposes" },
  { value: "special_needs", label: "Special Needs Trust", description: "For beneficiaries with disabilities" },
  { value: "asset_protection", label: "Asset Protection Trust", description: "Protects from creditors" },
  { value: "custom", label: "Custom Trust", description: "Fully customized with user-defined terms" },
] as const;

export const TRUST_TYPE_LABELS: Readonly<Record<string, string>> = Object.fromEntries(
  TRUST_TYPES.map((type) => [type.value, type.label]),
);

/** A type outside the table shows as it is stored; an empty one shows "Not specified". */
export function trustTypeText(type: string | null | undefined): string {
  if (!type) return "Not specified";
  return Object.hasOwn(TRUST_TYPE_LABELS, type) ? TRUST_TYPE_LABELS[type] : type;
}
