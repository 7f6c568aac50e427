import { describe, expect, it } from "vitest";
import { eachBounded } from "./assetLinks";

describe("eachBounded", () => {
  it("runs every item once with at most the limit running, and starts nothing once stopped", async () => {
    for (const [items, limit, stopAfter, expected] of [
      [20, 8, Infinity, 20],
      [3, 8, Infinity, 3],
      [20, 1, Infinity, 20],
      [20, 4, 6, 6],
      [0, 8, Infinity, 0],
    ] as const) {
      let running = 0;
      let most = 0;
      const started: number[] = [];
      await eachBounded(
        Array.from({ length: items }, (_, i) => i),
        limit,
        async (item) => {
          started.push(item);
          most = Math.max(most, ++running);
          await new Promise((resolve) => setTimeout(resolve, (item % 3) + 1));
          running -= 1;
        },
        () => started.length >= stopAfter,
      );
      expect(started.length).toBe(expected);
      expect(new Set(started).size).toBe(expected);
      expect(most).toBe(Math.min(limit, items));
    }
  });
});
