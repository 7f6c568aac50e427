import { errorText } from "../../api/invoke";
import type { EntityResponse } from "../../api/types";
import * as commands from "../../api/commands";

// At most this many link lookups are in flight at once: enough to hide the round trips, few
// enough that a trust with hundreds of assets does not flood the back end's one queue.
export const LINK_LOOKUPS_AT_ONCE = 8;

// Runs `work` over the items with at most `limit` running at once; once `stopped` answers true no
// further item is started.
export async function eachBounded<T>(
  items: readonly T[],
  limit: number,
  work: (item: T) => Promise<void>,
  stopped: () => boolean = () => false,
): Promise<void> {
  let next = 0;
  async function lane() {
    while (next < items.length && !stopped()) {
      const item = items[next++];
      await work(item);
    }
  }
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, lane));
}

export interface AllocationNames {
  names: Record<string, string>;
  // The first failed lookup's text; the assets whose lookup failed have no entry.
  failure: string | null;
}

// The names of the beneficiaries linked to each asset, in the order the command gives the ids;
// an id that matches no loaded beneficiary shows as itself. Null when `stopped` cut the run short.
export async function loadAllocationNames(entities: EntityResponse, stopped: () => boolean): Promise<AllocationNames | null> {
  const names: Record<string, string> = {};
  let failure: string | null = null;
  const byId = new Map(entities.beneficiaries.map((beneficiary) => [beneficiary.id, beneficiary.name]));
  await eachBounded(
    entities.assets,
    LINK_LOOKUPS_AT_ONCE,
    async (asset) => {
      try {
        const ids = await commands.getAssetBeneficiaries({ assetId: asset.id });
        if (ids.length > 0) names[asset.id] = ids.map((id) => byId.get(id) ?? id).join(", ");
      } catch (error) {
        failure ??= errorText(error);
      }
    },
    stopped,
  );
  return stopped() ? null : { names, failure };
}
