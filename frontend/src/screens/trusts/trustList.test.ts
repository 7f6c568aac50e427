import { describe, expect, it } from "vitest";
import type { Trust } from "../../api/types";
import { instantOf, shownTrusts, typeOptions } from "./trustList";
import { trustTypeText } from "../../lib/trustTypes";

const trust = (name: string, type: string, updated_at: string): Trust =>
  ({ id: name, name, type, updated_at }) as Trust;

describe("shownTrusts", () => {
  // Two trusts differ only below the millisecond, which a Date cannot tell apart.
  const loaded = [
    trust("beta", "living", "2026-01-01T10:00:00.123456789+00:00"),
    trust("Alpha", "living", "2026-01-01T10:00:00.123456788+00:00"),
    trust("gamma", "custom", "2025-12-31T23:00:00-01:00"),
    trust("Delta", "custom", "2026-01-01T09:00:00Z"),
  ];
  const names = (list: Trust[]) => list.map((t) => t.name);

  it.each([
    ["name", "asc", ["Alpha", "beta", "Delta", "gamma"]],
    ["name", "desc", ["gamma", "Delta", "beta", "Alpha"]],
    ["type", "asc", ["gamma", "Delta", "beta", "Alpha"]],
    ["type", "desc", ["beta", "Alpha", "gamma", "Delta"]],
    ["updated_at", "asc", ["gamma", "Delta", "Alpha", "beta"]],
    ["updated_at", "desc", ["beta", "Alpha", "Delta", "gamma"]],
  ] as const)("%s %s, equal trusts in their loaded order", (key, direction, expected) => {
    expect(names(shownTrusts(loaded, "", "", key, direction))).toEqual(expected);
  });

  it("searches names in any case and filters by the exact type, leaving the loaded list alone", () => {
    expect(names(shownTrusts(loaded, "ALP", "", "name", "asc"))).toEqual(["Alpha"]);
    expect(names(shownTrusts(loaded, "a", "custom", "name", "asc"))).toEqual(["Delta", "gamma"]);
    expect(names(shownTrusts(loaded, "", "cust", "name", "asc"))).toEqual([]);
    expect(names(loaded)).toEqual(["beta", "Alpha", "gamma", "Delta"]);
  });

  it("reads every fraction length the back end writes", () => {
    expect(instantOf("2026-01-01T10:00:00+00:00")).toEqual({ ms: Date.UTC(2026, 0, 1, 10), rest: 0 });
    expect(instantOf("2026-01-01T10:00:00.5+00:00").ms).toBe(Date.UTC(2026, 0, 1, 10, 0, 0, 500));
    expect(instantOf("2026-01-01T10:00:00.000001+00:00")).toEqual({ ms: Date.UTC(2026, 0, 1, 10), rest: 1000 });
  });
});

describe("types", () => {
  it("offers each non-empty type once in code-unit order, and shows unknown ones as they are", () => {
    const list = [trust("a", "living", ""), trust("b", "Zeta", ""), trust("c", "", ""), trust("d", "living", "")];
    expect(typeOptions(list)).toEqual(["Zeta", "living"]);
    expect([trustTypeText("special_needs"), trustTypeText("Zeta"), trustTypeText(""), trustTypeText("toString")]).toEqual([
      "Special Needs Trust",
      "Zeta",
      "Not specified",
      "toString",
    ]);
  });
});
