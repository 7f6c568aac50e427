import { errorText } from "../../api/invoke";
import * as commands from "../../api/commands";
import type { EntityType, Trust } from "../../api/types";
import { check, taxIdSchema } from "../../lib/validation";
import { partyCalls, type PartyLists } from "./parties";

export interface TrustFacts {
  name: string;
  trustType: string;
  state: string;
  effectiveDate: string;
  taxId: string;
  taxIdType: string;
}

/** What this screen has stored so far, so that a second run changes that trust and makes no other. */
export interface Saved {
  trust: Trust;
  facts: TrustFacts;
  /** The clause configuration the trust was created with, or null when it could not be read. */
  createdClauses: unknown;
  /** The tax id as last stored, or null when none is. */
  taxId: string | null;
  /** Per entry key: the entity's id and what was last sent for it. */
  parties: Map<string, { entityType: EntityType; id: string; sent: string }>;
}

export interface StoreCalls {
  createTrust(name: string, trustType: string, state: string | null, effectiveDate: string | null): Promise<Trust>;
  createEntity(entityType: EntityType, trustId: string, name: string, data: Record<string, unknown>): Promise<string>;
  updateEntity(entityType: EntityType, id: string, trustId: string, data: Record<string, unknown>): Promise<void>;
  deleteEntity(entityType: EntityType, id: string, trustId: string): Promise<void>;
  deleteTrust(id: string): Promise<void>;
}

/** A trust made afresh in place of the one made before: the clause changes of its old type are gone. */
export interface Replaced {
  fromType: string;
  toType: string;
  clausesDiscarded: boolean;
}

export type SaveOutcome =
  | { created: false; error: string }
  | { created: true; saved: Saved; problems: string[]; replaced: Replaced | null };

const sameFacts = (a: TrustFacts, b: TrustFacts) =>
  a.name === b.name && a.trustType === b.trustType && a.state === b.state && a.effectiveDate === b.effectiveDate;

// The configuration as stored, parsed; null when it cannot be read.
async function storedClauses(trustId: string): Promise<unknown> {
  try {
    return (await commands.getTrustClauseConfigs({ trustId })).clauses;
  } catch {
    return null;
  }
}

// Two configurations that hold the same clauses, whatever the order of their keys.
function sameClauses(a: unknown, b: unknown): boolean {
  const canonical = (value: unknown): string =>
    JSON.stringify(value, (_key, member: unknown) =>
      member && typeof member === "object" && !Array.isArray(member)
        ? Object.fromEntries(Object.entries(member).sort(([x], [y]) => x.localeCompare(y)))
        : member,
    );
  return canonical(a) === canonical(b);
}

async function createFresh(store: StoreCalls, facts: TrustFacts): Promise<Saved> {
  const trust = await store.createTrust(facts.name, facts.trustType, facts.state, facts.effectiveDate || null);
  return { trust, facts, createdClauses: await storedClauses(trust.id), taxId: null, parties: new Map() };
}

/**
 * Stores the trust, its tax id and its named parties. With `previous` (the user came back from
 * the third step) the trust made then is changed instead: its facts and tax id when they differ,
 * and parties added, changed, emptied or removed since. A refused tax id or party does not stop
 * the others; each is reported in `problems`.
 *
 * Two changes the trust made before cannot take: another type, whose clauses differ (an
 * irrevocable trust must not keep the revocable one's clauses, and a stored configuration stays
 * until it is saved over), and an emptied effective date, which the update leaves as stored. For
 * those a fresh trust is made with everything on screen, and the earlier one is deleted; under
 * the same type it keeps the clauses chosen for the earlier one.
 */
export async function saveTrust(
  store: StoreCalls,
  facts: TrustFacts,
  lists: PartyLists,
  previous: Saved | null,
): Promise<SaveOutcome> {
  const problems: string[] = [];
  let saved: Saved;
  let replaced: Replaced | null = null;
  const typeChanged = previous !== null && previous.facts.trustType !== facts.trustType;
  const dateRemoved = previous !== null && Boolean(previous.trust.effective_date) && facts.effectiveDate === "";
  if (previous === null || typeChanged || dateRemoved) {
    try {
      saved = await createFresh(store, facts);
    } catch (error) {
      console.error("Failed to create trust:", error);
      return { created: false, error: errorText(error) };
    }
    if (previous !== null) {
      const earlier = await storedClauses(previous.trust.id);
      const changed = earlier !== null && previous.createdClauses !== null && !sameClauses(earlier, previous.createdClauses);
      if (typeChanged) {
        replaced = { fromType: previous.facts.trustType, toType: facts.trustType, clausesDiscarded: changed };
      } else if (changed && earlier !== null) {
        try {
          await commands.saveTrustClauseConfigs({ trustId: saved.trust.id, clauses: JSON.stringify(earlier) });
        } catch (error) {
          console.error("Failed to keep the clauses:", error);
          problems.push(`Failed to keep the chosen clauses: ${errorText(error)}`);
        }
      }
      try {
        await store.deleteTrust(previous.trust.id);
      } catch (error) {
        console.error("Failed to delete the earlier trust:", error);
        problems.push(`Failed to delete the trust made before ("${previous.trust.name}"): ${errorText(error)}`);
      }
    }
  } else {
    saved = { ...previous, parties: new Map(previous.parties) };
    if (!sameFacts(previous.facts, facts)) {
      try {
        const trust = await commands.updateTrust({
          id: previous.trust.id,
          name: facts.name,
          trustType: null,
          state: facts.state,
          effectiveDate: facts.effectiveDate || null,
          isDraft: null,
        });
        saved = { ...saved, trust, facts };
      } catch (error) {
        console.error("Failed to update trust:", error);
        problems.push(`Failed to update the trust: ${errorText(error)}`);
      }
    }
  }
  const trustId = saved.trust.id;

  if (facts.taxId !== "") {
    const result = check(taxIdSchema, { type: facts.taxIdType, value: facts.taxId });
    if (!result.success) {
      console.error("Tax ID validation failed:", result.issues);
    } else if (facts.taxId !== saved.taxId) {
      try {
        await commands.setTrustTaxId({ trustId, taxId: facts.taxId });
        saved.taxId = facts.taxId;
      } catch (error) {
        console.error("Failed to save tax ID:", error);
        problems.push(`Failed to save tax ID: ${errorText(error)}`);
      }
    }
  } else if (saved.taxId !== null) {
    try {
      await commands.clearTrustTaxId({ trustId });
      saved.taxId = null;
    } catch (error) {
      console.error("Failed to clear tax ID:", error);
      problems.push(`Failed to clear tax ID: ${errorText(error)}`);
    }
  }

  const calls = partyCalls(lists);
  const wanted = new Set(calls.map((call) => call.key));
  for (const [key, party] of saved.parties) {
    if (wanted.has(key)) continue;
    try {
      await store.deleteEntity(party.entityType, party.id, trustId);
      saved.parties.delete(key);
    } catch (error) {
      console.error("Failed to remove a party:", error);
      problems.push(`Failed to remove a ${party.entityType.replace("_", " ")}: ${errorText(error)}`);
    }
  }
  for (const call of calls) {
    const sent = JSON.stringify([call.name, call.data]);
    const before = saved.parties.get(call.key);
    if (before?.sent === sent) continue;
    try {
      if (before) {
        await store.updateEntity(call.entityType, before.id, trustId, { name: call.name, ...call.data });
        saved.parties.set(call.key, { ...before, sent });
      } else {
        const id = await store.createEntity(call.entityType, trustId, call.name, call.data);
        saved.parties.set(call.key, { entityType: call.entityType, id, sent });
      }
    } catch (error) {
      console.error("Failed to create some entities:", error);
      problems.push(`Failed to save ${call.kind} "${call.name}": ${errorText(error)}`);
    }
  }
  return { created: true, saved, problems, replaced };
}
