import { describe, expect, it } from "vitest";
import { addButtonLabel, localDate, maskValue, termsSummary } from "./detailText";

describe("maskValue", () => {
  it.each([
    [null, 4, "-"],
    ["", 4, "-"],
    ["1234", 4, "****"],
    ["12", 4, "**"],
    ["12-3456789", 4, "******6789"],
    ["123 Main Street", 6, "*********Street"],
  ])("%s keeping %i gives %s", (value, keep, masked) => {
    expect(maskValue(value, keep)).toBe(masked);
  });
});

describe("page texts", () => {
  it("cuts the terms after 500 characters only", () => {
    expect(termsSummary("x".repeat(500))).toBe("x".repeat(500));
    expect(termsSummary("x".repeat(501))).toBe(`${"x".repeat(500)}...`);
  });

  it("keeps the tab keys in the add buttons", () => {
    expect(["beneficiaries", "trust_protectors", "meeting_minutes", "assets"].map((tab) => addButtonLabel(tab as never))).toEqual([
      "Beneficiary", "trust_protector", "Meeting", "asset",
    ]);
  });

  it("shows a calendar date as that day, wherever the page runs", () => {
    expect(localDate("2026-03-01")).toBe(new Date(2026, 2, 1).toLocaleDateString());
    expect(localDate(null)).toBe("");
  });
});
