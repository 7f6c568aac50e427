import type { EntityType } from "../../api/types";

export interface PartyEntry {
  /** The screen's own key of the entry: it follows the entry through edits and removals. */
  key: string;
  name: string;
  email: string;
  phone: string;
  address: string;
  city: string;
  state: string;
  zip: string;
}

export interface TrusteeEntry extends PartyEntry {
  role: string;
}

export interface BeneficiaryEntry extends PartyEntry {
  percentage: number;
}

export type PartyLists = {
  grantors: PartyEntry[];
  trustees: TrusteeEntry[];
  beneficiaries: BeneficiaryEntry[];
  trustProtectors: PartyEntry[];
};

let lastKey = 0;
function nextKey(): string {
  lastKey += 1;
  return `party-${lastKey}`;
}

const emptyContact = () => ({ name: "", email: "", phone: "", address: "", city: "", state: "", zip: "" });

export const newParty = (): PartyEntry => ({ key: nextKey(), ...emptyContact() });
export const newTrustee = (): TrusteeEntry => ({ key: nextKey(), ...emptyContact(), role: "primary" });
export const newBeneficiary = (): BeneficiaryEntry => ({ key: nextKey(), ...emptyContact(), percentage: 0 });

const contact = (entry: PartyEntry) => ({
  email: entry.email,
  phone: entry.phone,
  address: entry.address,
  city: entry.city,
  state: entry.state,
  zip: entry.zip,
});

/** One party as the creation sequence sends it, in the order the parties are created. */
export interface PartyCall {
  key: string;
  entityType: EntityType;
  /** The kind's word in messages. */
  kind: string;
  name: string;
  data: Record<string, unknown>;
}

// Entries without a name are not parties yet: they are left out, whatever else they hold.
export function partyCalls(lists: PartyLists): PartyCall[] {
  const calls: PartyCall[] = [];
  const add = (entityType: EntityType, kind: string, key: string, name: string, data: Record<string, unknown>) => {
    if (name !== "") calls.push({ key, entityType, kind, name, data });
  };
  for (const g of lists.grantors) add("grantor", "grantor", g.key, g.name, contact(g));
  for (const t of lists.trustees) add("trustee", "trustee", t.key, t.name, { role: t.role, ...contact(t) });
  for (const b of lists.beneficiaries) {
    add("beneficiary", "beneficiary", b.key, b.name, { percentage: b.percentage, ...contact(b), is_primary: true });
  }
  for (const p of lists.trustProtectors) add("trust_protector", "trust protector", p.key, p.name, contact(p));
  return calls;
}
