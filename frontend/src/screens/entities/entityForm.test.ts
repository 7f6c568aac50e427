import { describe, expect, it } from "vitest";
import type { Asset, Document, TrustProtector } from "../../api/types";
import { check } from "../../lib/validation";
import {
  allocationToStore,
  checkRequiredFields,
  dataObject,
  dollarsToCents,
  emptyForm,
  fillWordingDate,
  joinDescription,
  loadForEdit,
  schemaFor,
  splitDescription,
  validatedObject,
  type FormValues,
} from "./entityForm";

const form = (changes: Partial<FormValues>): FormValues => ({ ...emptyForm(new Date("2026-05-04T23:30:00Z")), ...changes });

const asset = (changes: Partial<Asset>): Asset => ({
  id: "a1", trust_id: "t1", name: "House", created_at: "", updated_at: "", asset_type: "real_estate",
  description: null, value: null, account_number: null, institution: null, location: null, allocated_to: null,
  notes: null, address: null, city: null, state: null, zip: null, ...changes,
});

describe("conversions from the form to the commands", () => {
  it.each([
    ["19.99 dollars are whole cents", "19.99", 1999],
    ["0.1 + 0.2 style sums round to the cent", "0.3", 30],
    ["an emptied input is 0", "", 0],
    ["a large amount", "1234567.89", 123456789],
  ])("%s", (_what, typed, cents) => {
    expect(dataObject("assets", form({ name: "House", value: typed }), null).value).toBe(cents);
  });

  it("shows stored cents as the dollars typed", () => {
    for (const dollars of ["19.99", "0.07", "1000000.01"]) {
      const cents = dollarsToCents(Number(dollars));
      expect(loadForEdit("assets", asset({ value: cents }), emptyForm()).value).toBe(dollars);
    }
  });

  it("votes of 0 travel as null, percentage 0 as 0", () => {
    const meeting = dataObject("meeting_minutes", form({ name: "2026-03-01", votesFor: "0", votesAgainst: "", votesAbstain: "2" }), null);
    expect([meeting.votes_for, meeting.votes_against, meeting.votes_abstain]).toEqual([null, null, 2]);
    expect(meeting.meeting_date).toBe("2026-03-01T00:00:00.000Z");
    expect(dataObject("beneficiaries", form({ name: "Bo", percentage: "" }), null).percentage).toBe(0);
  });

  it("custom asset types: the custom text, or custom when it is empty; the key differs on edit", () => {
    expect(dataObject("assets", form({ name: "Coin", assetType: "custom", customAssetType: "Crypto" }), null).type).toBe("Crypto");
    expect(dataObject("assets", form({ name: "Coin", assetType: "custom" }), null).type).toBe("custom");
    const edited = dataObject("assets", form({ name: "Coin", assetType: "vehicle" }), asset({ allocated_to: "Half to Ann" }));
    expect(edited).toMatchObject({ asset_type: "vehicle", allocated_to: "Half to Ann", address: null });
    expect("type" in edited).toBe(false);
  });

  it("an edit sends back what its form does not show", () => {
    const document: Document = {
      id: "d1", trust_id: "t1", name: "Deed", created_at: "", updated_at: "", doc_type: "uploaded",
      file_path: "/home/u/deed.pdf", file_hash: null, is_notarized: true, notarization_date: null, notarization_doc: null,
    };
    const loaded = loadForEdit("documents", document, emptyForm());
    expect(dataObject("documents", { ...loaded, isNotarized: false }, document)).toEqual({
      name: "Deed", doc_type: "uploaded", file_path: "/home/u/deed.pdf", is_notarized: false,
    });
    const protector = { id: "p1", name: "Pat", role: "protector", contact: "via counsel" } as TrustProtector;
    expect(dataObject("trust_protectors", loadForEdit("trust_protectors", protector, emptyForm()), protector)).toMatchObject({
      role: "protector", contact: "via counsel",
    });
  });
});

describe("a form saves what it shows", () => {
  // The conditions show only for a contingent beneficiary, the trustee succeeded only for a
  // successor: the other role stores none, whatever the form still holds from before.
  it.each([
    ["a primary beneficiary stores no conditions", "beneficiaries", { isPrimary: true, conditions: "At 25" }, "conditions", null],
    ["a contingent one stores them", "beneficiaries", { isPrimary: false, conditions: "At 25" }, "conditions", "At 25"],
    ["a primary trustee succeeds no one", "trustees", { role: "primary", successor: "t1" }, "successor_for", null],
    ["nor does a co-trustee", "trustees", { role: "co_trustee", successor: "t1" }, "successor_for", null],
    ["a successor does", "trustees", { role: "successor", successor: "t1" }, "successor_for", "t1"],
  ] as const)("%s", (_what, tab, values, key, sent) => {
    const shown = form({ name: "Ann", email: "a@b.co", ...values });
    expect(dataObject(tab, shown, null)[key]).toBe(sent);
    expect(dataObject(tab, shown, { id: "e1", name: "Ann" } as never)[key]).toBe(sent);
  });

  it.each([
    ["adding with ticks", false, null, ["b1"], ["b1"]],
    ["adding without ticks", false, null, [], null],
    ["an edit that unticks every link", true, ["b1", "b2"], [], []],
    ["an edit that changes the links", true, ["b1"], ["b2", "b1"], ["b2", "b1"]],
    ["an edit that leaves the links", true, ["b1", "b2"], ["b1", "b2"], null],
    ["an edit whose links could not be read, with no ticks", true, null, [], null],
    ["an edit whose links could not be read, with ticks", true, null, ["b1"], ["b1"]],
  ] as const)("asset links: %s", (_what, editing, linked, ticked, stored) => {
    const values = form({ allocation: [...ticked], linkedAllocation: linked === null ? null : [...linked] });
    expect(allocationToStore(values, editing)).toEqual(stored);
  });
});

describe("the description", () => {
  const wording = "G assigns to T, effective as of 2026-03-01.";
  it.each([
    ["wording and notes", wording, "Note", `${wording}\n\n---\n\nNote`],
    ["wording only", wording, "", wording],
    ["notes only", "", "Note", "Note"],
    ["neither", "", "", null],
  ])("%s", (_what, w, notes, joined) => {
    expect(joinDescription(w, notes)).toBe(joined);
  });

  it("splits at its first separator only, and takes the wording's first date", () => {
    const stored = `${wording}\n\n---\n\nNotes with --- inside`;
    expect(splitDescription(stored)).toEqual({ wording, notes: "Notes with --- inside", wordingDate: "2026-03-01" });
    const loaded = loadForEdit("assets", asset({ description: stored }), emptyForm());
    expect(dataObject("assets", loaded, asset({})).description).toBe(stored);
    expect(splitDescription("plain notes")).toEqual({ wording: "", notes: "plain notes", wordingDate: null });
  });

  it("fills the first date placeholder only, once", () => {
    const filled = fillWordingDate("as of {{EFFECTIVE_DATE}} and {{EFFECTIVE_DATE}}", "2026-03-01");
    expect(filled).toBe("as of 2026-03-01 and {{EFFECTIVE_DATE}}");
    expect(fillWordingDate("no placeholder $&", "2026-03-02")).toBe("no placeholder $&");
  });
});

describe("checks before adding", () => {
  it.each([
    ["trustee without e-mail", "trustee", { name: "Tom", phone: "(555) 123-4567" }, ["Email is required"]],
    ["trustee without any contact", "trustee", { name: "Tom" }, ["Email is required", "Either address or phone is required"]],
    ["blank name", "grantor", { name: "  ", email: "a@b.co", address: "1 Main" }, ["Name is required"]],
    ["meeting: the date is its name", "meeting_minute", { name: "", meeting_date: "2026-03-01T00:00:00.000Z" }, []],
    ["asset without a type", "asset", { name: "House", type: "" }, ["Asset type is required"]],
  ] as const)("%s", (_what, type, data, messages) => {
    expect(checkRequiredFields(type, data).map((issue) => issue.message)).toEqual(messages);
  });

  it("schema messages per field, with empty texts absent and zero votes null", () => {
    const issues = (tab: Parameters<typeof schemaFor>[0], values: Partial<FormValues>) => {
      const result = check(schemaFor(tab), validatedObject(tab, form(values)));
      return result.success ? [] : result.issues.map((issue) => `${issue.field}: ${issue.message}`);
    };
    expect(issues("grantors", { name: "A" })).toEqual(["name: Name must be at least 2 characters"]);
    expect(issues("grantors", { name: "Ann", zip: "1234" })).toEqual(['zip: Must be 5-digit ZIP, ZIP+4 format, or "exempt"']);
    expect(issues("meeting_minutes", { name: "2026-03-01", votesFor: "2.5", votesAgainst: "0" })).toEqual(["votes_for: Must be a whole number"]);
    expect(issues("beneficiaries", { name: "Bo", percentage: "100.5" })).toEqual(["percentage: Percentage cannot exceed 100"]);
    expect(issues("assets", { name: "House", value: "-1" })).toEqual(["value: Value cannot be negative"]);
    expect(issues("documents", { name: "d" })).toEqual(["name: Name must be at least 2 characters"]);
  });

  it("the wording date starts as today's date in UTC", () => {
    expect(emptyForm(new Date("2026-05-04T23:30:00-05:00")).wordingDate).toBe("2026-05-05");
  });
});
