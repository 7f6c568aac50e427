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
}

export type SaveOutcome =
  | { created: false; error: string }
  | { created: true; saved: Saved; problems: string[] };

const sameFacts = (a: TrustFacts, b: TrustFacts) =>
  a.name === b.name && a.trustType === b.trustType && a.state === b.state && a.effectiveDate === b.effectiveDate;

/**
 * Stores the trust, its tax id and its named parties. With `previous` (the user came back from
 * the third step) the trust made then is changed instead: its facts and tax id when they differ,
 * and parties added, changed, emptied or removed since. A refused tax id or party does not stop
 * the others; each is reported in `problems`.
 */
export async function saveTrust(
  store: StoreCalls,
  facts: TrustFacts,
  lists: PartyLists,
  previous: Saved | null,
): Promise<SaveOutcome> {
  const problems: string[] = [];
  let saved: Saved;
  if (previous === null) {
    try {
      const trust = await store.createTrust(facts.name, facts.trustType, facts.state, facts.effectiveDate || null);
      saved = { trust, facts, taxId: null, parties: new Map() };
    } catch (error) {
      console.error("Failed to create trust:", error);
      return { created: false, error: errorText(error) };
    }
  } else {
    saved = { ...previous, parties: new Map(previous.parties) };
    if (!sameFacts(previous.facts, facts)) {
      try {
        // A date cannot be cleared through this command: an emptied one leaves the stored date.
        const trust = await commands.updateTrust({
          id: previous.trust.id,
          name: facts.name,
          trustType: facts.trustType,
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
  return { created: true, saved, problems };
}
