import { describe, expect, it } from "vitest";
import {
  formatCountdown,
  formatRecoveryCode,
  passphraseRequirements,
  passphraseRuleError,
  passphraseStrength,
} from "./passphrase";

describe("passphraseStrength", () => {
  it.each([
    ["", 0, "Weak", "bg-red-500"],
    ["abcdefgh", 2, "Weak", "bg-red-500"],
    ["Abc1!", 4, "Medium", "bg-yellow-500"],
    ["abcdefg1!", 4, "Medium", "bg-yellow-500"],
    ["abcdefgh1!", 4, "Medium", "bg-yellow-500"],
    ["Abcdefgh1!", 5, "Strong", "bg-green-500"],
    ["abcdefghij1!", 5, "Strong", "bg-green-500"],
    ["Abcdefghij1!", 6, "Strong", "bg-green-500"],
    ["ABCDEFGHIJKL", 3, "Medium", "bg-yellow-500"],
    ["12345678", 2, "Weak", "bg-red-500"],
    ["éééééééé", 2, "Weak", "bg-red-500"],
  ])("%j scores %i: %s", (passphrase, score, label, colour) => {
    expect(passphraseStrength(passphrase)).toMatchObject({ score, label, colour });
  });

  it("never reads Weak for a passphrase that passes the rules", () => {
    for (const passphrase of ["aaaaaaa1!", "1234567!", "!!!!!!!1", "        1"]) {
      expect(passphraseRuleError(passphrase, passphrase)).toBeNull();
      expect(passphraseStrength(passphrase).label).not.toBe("Weak");
    }
  });
});

describe("passphraseRuleError", () => {
  it.each([
    ["short1!", "short1!", "Passphrase must be at least 8 characters"],
    ["abcdefgh", "abcdefgh", "Passphrase must include at least one number"],
    ["abcdefg1", "abcdefg1", "Passphrase must include at least one symbol (!@#$%^&*...)"],
    ["abcdefg1!", "abcdefg1?", "Passphrases do not match"],
    // The first failing rule wins, even when the confirmation differs too.
    ["abc", "xyz", "Passphrase must be at least 8 characters"],
    // UTF-16 code units: four emoji are eight units.
    ["😀😀😀😀", "😀😀😀😀", "Passphrase must include at least one number"],
    ["abcdéfg1", "abcdéfg1", null],
    ["abcdefg1!", "abcdefg1!", null],
  ])("%j / %j: %s", (passphrase, confirmation, message) => {
    expect(passphraseRuleError(passphrase, confirmation)).toBe(message);
  });

  it("lists the requirements live; matching needs a non-empty passphrase", () => {
    expect(passphraseRequirements("", "").map((r) => r.met)).toEqual([false, false, false, false]);
    expect(passphraseRequirements("abcdefg1!", "abcdefg1!").map((r) => r.met)).toEqual([true, true, true, true]);
    expect(passphraseRequirements("abc1", "abc").map((r) => r.met)).toEqual([false, true, false, false]);
  });
});

describe("formatRecoveryCode", () => {
  it.each([
    ["", ""],
    ["a", "A"],
    ["abcd", "ABCD"],
    ["abcde", "ABCD-E"],
    ["abcd efgh", "ABCD-EFGH"],
    ["abcd-efgh-j", "ABCD-EFGH-J"],
    ["abcd efgh jklm", "ABCD-EFGH-JKLM"],
    ["ab_cd.ef/gh jk,lm", "ABCD-EFGH-JKLM"],
    ["ABCD-EFGH-JKLMN", "ABCD-EFGH-JKLM"],
    ["ABCD-", "ABCD"],
    ["äb😀c", "BC"],
  ])("%j shows as %j", (typed, shown) => {
    expect(formatRecoveryCode(typed)).toBe(shown);
  });
});

describe("formatCountdown", () => {
  it.each([
    [300, "5:00"],
    [299, "4:59"],
    [61, "1:01"],
    [60, "1:00"],
    [59, "0:59"],
    [9, "0:09"],
    [0, "0:00"],
    [-3, "0:00"],
    [3600, "60:00"],
  ])("%i s reads %s", (seconds, shown) => {
    expect(formatCountdown(seconds)).toBe(shown);
  });
});
