import { describe, expect, it } from "vitest";
import { isValidUsState, STATE_CODES, STATE_NAMES, US_STATES } from "./states";
import {
  assetSchema,
  beneficiarySchema,
  check,
  documentSchema,
  firstMessages,
  grantorSchema,
  meetingMinuteSchema,
  taxIdSchema,
  trusteeSchema,
} from "./validation";

const messagesOf = (schema: Parameters<typeof check>[0], value: unknown) => {
  const result = check(schema, value);
  return result.success ? [] : result.issues.map((issue) => `${issue.field}: ${issue.message}`);
};

describe("state lists and check", () => {
  it("lists the 50 states by name, and accepts 56 codes and names", () => {
    const names = Object.values(US_STATES);
    expect(names.length).toBe(50);
    expect(names).toEqual([...names].sort());
    expect([Object.keys(US_STATES)[0], Object.keys(US_STATES)[49]]).toEqual(["AL", "WY"]);
    expect([STATE_CODES.size, STATE_NAMES.size]).toEqual([56, 56]);
  });

  it.each([
    ["ca", true], ["CA", true], ["Cal.", true], ["california", true], ["Puerto Rico", true], ["  ny ", true],
    ["", true], ["D.C.", false], ["dc", true], ["N.Dak", false], ["ndak.", true], ["Calif", false], ["XX", false],
  ])("%j -> %s", (text, valid) => expect(isValidUsState(text)).toBe(valid));
});

describe("person schemas", () => {
  it.each([
    [{ name: "" }, ["name: Name is required", "name: Name must be at least 2 characters"]],
    [{}, ["name: Name is required"]],
    [{ name: "A" }, ["name: Name must be at least 2 characters"]],
    [{ name: "Ann", email: "", phone: "", state: "", zip: "" }, []],
    [{ name: "Ann", email: "ann@example.com" }, []],
    [{ name: "Ann", email: "Ann.O'Neil+x@Mail.Example.ORG" }, []],
    [{ name: "Ann", email: ".ann@example.com" }, ["email: Invalid email address"]],
    [{ name: "Ann", email: "a..b@example.com" }, ["email: Invalid email address"]],
    [{ name: "Ann", email: "ann@example.c" }, ["email: Invalid email address"]],
    [{ name: "Ann", email: "ann@-example.com" }, ["email: Invalid email address"]],
    [{ name: "Ann", phone: "555123456" }, ["phone: Phone must be 10-15 digits (include country code for non-US numbers)"]],
    [{ name: "Ann", phone: "tel 555-123-4567 (home)" }, []],
    [{ name: "Ann", phone: "1234567890123456" }, ["phone: Phone must be 10-15 digits (include country code for non-US numbers)"]],
    [{ name: "Ann", state: "Calif" }, ["state: Must be a valid US state (2-letter code, abbreviation, or full name)"]],
    [{ name: "Ann", zip: "12345" }, []],
    [{ name: "Ann", zip: "12345-6789" }, []],
    [{ name: "Ann", zip: "EXEMPT" }, []],
    [{ name: "Ann", zip: "1234" }, ['zip: Must be 5-digit ZIP, ZIP+4 format, or "exempt"']],
    [{ name: "Ann", zip: "123456" }, ['zip: Must be 5-digit ZIP, ZIP+4 format, or "exempt"']],
    [{ name: "A", email: "x", unknown: 5 }, ["name: Name must be at least 2 characters", "email: Invalid email address"]],
  ])("grantor %j", (value, expected) => expect(messagesOf(grantorSchema, value)).toEqual(expected));

  it.each([
    [{ name: "Bo", percentage: 100 }, []],
    [{ name: "Bo", percentage: 0 }, []],
    [{ name: "Bo", percentage: null }, []],
    [{ name: "Bo", percentage: 100.5 }, ["percentage: Percentage cannot exceed 100"]],
    [{ name: "Bo", percentage: -1 }, ["percentage: Percentage cannot be negative"]],
    [{ name: "Bo", is_primary: true }, []],
  ])("beneficiary %j", (value, expected) => expect(messagesOf(beneficiarySchema, value)).toEqual(expected));

  it.each([
    [{ name: "Cy", role: "co_trustee" }, []],
    [{ name: "Cy", role: "co-trustee" }, ["role: Role must be primary, successor, or co-trustee"]],
  ])("trustee %j", (value, expected) => expect(messagesOf(trusteeSchema, value)).toEqual(expected));
});

describe("asset, document and meeting schemas", () => {
  it.each([
    [assetSchema, { name: "House", type: "real_estate", value: 0, allocated_to: null }, []],
    [assetSchema, { name: "House", type: "", value: -0.01 }, ["type: Asset type is required", "value: Value cannot be negative"]],
    [documentSchema, { name: "" }, ["name: Document name is required", "name: Name must be at least 2 characters"]],
    [documentSchema, { name: "D" }, ["name: Name must be at least 2 characters"]],
    [documentSchema, { name: "Deed", is_notarized: false }, []],
    [meetingMinuteSchema, { meeting_date: "" }, ["meeting_date: Meeting date is required"]],
    [meetingMinuteSchema, { meeting_date: "2026-01-01", votes_for: 0, votes_against: null }, []],
    [meetingMinuteSchema, { meeting_date: "2026-01-01", votes_for: 2.5 }, ["votes_for: Must be a whole number"]],
    [meetingMinuteSchema, { meeting_date: "2026-01-01", votes_abstain: -1 }, ["votes_abstain: Cannot be negative"]],
    [meetingMinuteSchema, { meeting_date: "2026-01-01", votes_for: 2147483647 }, []],
    [meetingMinuteSchema, { meeting_date: "2026-01-01", votes_for: 3000000000 }, ["votes_for: Cannot exceed 2147483647"]],
  ] as const)("%# %j", (schema, value, expected) => expect(messagesOf(schema, value)).toEqual(expected));
});

describe("taxIdSchema", () => {
  const FORMAT = "value: Invalid format (EIN: XX-XXXXXXX, SSN: XXX-XX-XXXX)";
  it.each([
    [{ type: "ein", value: "12-3456789" }, []],
    [{ type: "ssn", value: "123-45-6789" }, []],
    [{ type: "ein", value: "12-345" }, [FORMAT]],
    [{ type: "ssn", value: "12-3456789" }, [FORMAT]],
    [{ type: "ein", value: "" }, ["value: Tax ID is required", FORMAT]],
    [{ type: "itin", value: "" }, ["type: Select EIN or SSN", "value: Tax ID is required"]],
    [{ type: "itin", value: "12-3456789" }, ["type: Select EIN or SSN"]],
  ])("%j", (value, expected) => expect(messagesOf(taxIdSchema, value)).toEqual(expected));
});

it("firstMessages keeps the first message of each field", () => {
  expect(
    firstMessages([
      { field: "name", message: "Name is required" },
      { field: "name", message: "Name must be at least 2 characters" },
      { field: "zip", message: "z" },
    ]),
  ).toEqual({ name: "Name is required", zip: "z" });
});
