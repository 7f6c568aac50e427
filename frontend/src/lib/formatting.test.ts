import { describe, expect, it } from "vitest";
import {
  detectTaxIdType,
  formatEin,
  formatMoney,
  formatPhoneNumber,
  formatSsn,
  formatTaxId,
  maskDigitsTail,
} from "./formatting";

describe("formatPhoneNumber", () => {
  it.each([
    ["", ""],
    ["abc", ""],
    ["5", "(5"],
    ["555", "(555"],
    ["1234", "(123) 4-"],
    ["555123456", "(555) 123-456"],
    // ten digits, as typed and as pasted with spaces, dots or dashes
    ["5551234567", "(555) 123-4567"],
    ["(555) 123-4567", "(555) 123-4567"],
    ["555 123 4567", "(555) 123-4567"],
    ["555.123.4567", "(555) 123-4567"],
    ["555-123-4567", "(555) 123-4567"],
    // eleven digits with the country code 1, with or without the plus
    ["15551234567", "+1 (555) 123-4567"],
    ["+1 555 123 4567", "+1 (555) 123-4567"],
    ["+1.555.123.4567", "+1 (555) 123-4567"],
    ["+1-555-123-4567", "+1 (555) 123-4567"],
    ["+1 (555) 123-4567", "+1 (555) 123-4567"],
    ["+", "+"],
    ["+1", "+1"],
    ["+1 555", "+1 (555"],
    // other countries keep every digit and the groups they were given
    ["+44 20 7946 0958", "+44 20 7946 0958"],
    ["+44.20.7946.0958", "+44 20 7946 0958"],
    ["+44-20-7946-0958", "+44 20 7946 0958"],
    ["  +44 (0)20  7946 0958", "+44 0 20 7946 0958"],
    ["+49 30 12345678", "+49 30 12345678"],
    ["+49 (30) 1234-5678", "+49 30 1234 5678"],
    ["+44 ", "+44 "],
    ["+44 20 ", "+44 20 "],
    ["+44 20  ", "+44 20"],
    ["  +49-30-1234-5678  ", "+49 30 1234 5678"],
    ["442079460958", "442079460958"],
    ["44 20 7946 0958", "442079460958"],
    ["25551234567", "25551234567"],
    // fifteen digits at most, however they are laid out
    ["+123456789012345", "+123456789012345"],
    ["+1234567890123456789", "+123456789012345"],
    ["+1 (234) 567-89012", "+123456789012"],
    ["+32 345 678 901 234 567", "+32 345 678 901 234 5"],
    ["123456789012345678", "123456789012345"],
  ])("%j -> %j", (input, output) => expect(formatPhoneNumber(input)).toBe(output));

  it("gives back what it made", () => {
    for (const text of ["(555) 123-4567", "+1 (555) 123-4567", "+44 20 7946 0958", "442079460958", "(123) 4-"]) {
      expect(formatPhoneNumber(text)).toBe(text);
    }
  });
});

describe("tax ids", () => {
  it.each([
    [formatEin, "1", "1"],
    [formatEin, "12", "12"],
    [formatEin, "123", "12-3"],
    [formatEin, "123456789", "12-3456789"],
    [formatEin, "12-3456789999", "12-3456789"],
    [formatSsn, "123", "123"],
    [formatSsn, "1234", "123-4"],
    [formatSsn, "12345", "123-45"],
    [formatSsn, "123456", "123-45-6"],
    [formatSsn, "123456789", "123-45-6789"],
    [formatSsn, "1234567890", "123-45-6789"],
  ])("%o(%j) -> %j", (format, input, output) => expect(format(input)).toBe(output));

  it("formatTaxId follows the type", () => {
    expect(formatTaxId("ein", "123456789")).toBe("12-3456789");
    expect(formatTaxId("ssn", "123456789")).toBe("123-45-6789");
  });

  it.each([
    ["12-3456789", "ein"],
    ["1234567890", "ein"],
    ["123-45-6789", "ssn"],
    ["123456789", "ssn"],
    ["", "ssn"],
    [" 12 -3456789", "ein"],
    ["1-2345678901", "ein"],
    ["1-23", "ssn"],
  ])("detectTaxIdType(%j) = %s", (input, type) => expect(detectTaxIdType(input)).toBe(type));
});

describe("maskDigitsTail", () => {
  it.each([
    ["", 4, ""],
    ["(555) 123-4567", 4, "****4567"],
    ["no digits", 4, "no digits"],
    ["1234", 4, "1234"],
    ["12345", 4, "****2345"],
    ["123-45-6789", 2, "****89"],
  ])("%j keeping %i -> %j", (input, keep, output) => expect(maskDigitsTail(input, keep)).toBe(output));
});

describe("formatMoney", () => {
  it.each([
    [1990, "en-US", "$19.90"],
    [185000000, "en-US", "$1,850,000.00"],
    [0, "en-US", "$0.00"],
    [5, "en-US", "$0.05"],
    [100, "en-US", "$1.00"],
    [199999, "en-US", "$1,999.99"],
    [1998.9999999999998, "en-US", "$19.99"], // 19.99 * 100 in floating point
    [-1250, "en-US", "-$12.50"],
    [-0.4, "en-US", "$0.00"],
    [123456789012, "en-US", "$1,234,567,890.12"],
    [185000000, "de-DE", "$1.850.000,00"],
    [185000000, "en-IN", "$18,50,000.00"],
  ])("%j cents in %s -> %j", (cents, locale, shown) => expect(formatMoney(cents, locale)).toBe(shown));

  it("groups as the page's own locale does when none is given", () => {
    const grouped = (1234567).toLocaleString(undefined, { minimumFractionDigits: 2 });
    expect(formatMoney(123456700)).toBe(`$${grouped}`);
  });
});
