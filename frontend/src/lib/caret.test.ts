import { describe, expect, it } from "vitest";
import { RECOVERY_CODE_FORMAT } from "../screens/security/passphrase";
import { applyEdit, type FieldFormat } from "./caret";
import { PHONE_FORMAT, taxIdFormat } from "./formatting";

// A field's text with "|" where the caret stands, after one edit: the browser's text in, the
// shown text out.
function edit(format: FieldFormat, typedWithCaret: string): string {
  const caret = typedWithCaret.indexOf("|");
  const { value, caret: at } = applyEdit(format, typedWithCaret.replace("|", ""), caret);
  return `${value.slice(0, at)}|${value.slice(at)}`;
}

// Each case is one key on a shown value; "before" is what the browser holds after the key.
describe("the caret stays after the edited character", () => {
  it.each([
    // "(555) 123-4567": Backspace after the 1, then 9 typed there
    [PHONE_FORMAT, "(555) |23-4567", "(555) |234-567"],
    [PHONE_FORMAT, "(555) 9|234-567", "(555) 9|23-4567"],
    // a digit typed in the middle (eleven digits not starting with 1 are no North American
    // number), and typed at the end
    [PHONE_FORMAT, "(555) 1293|-4567", "5551293|4567"],
    [PHONE_FORMAT, "(555) 123-456|", "(555) 123-456|"],
    [PHONE_FORMAT, "(555) 123-4567|", "(555) 123-4567|"],
    // a digit deleted with Delete before the hyphen, and the first digit deleted
    [PHONE_FORMAT, "(555) 12|-4567", "(555) 12|4-567"],
    [PHONE_FORMAT, "(|55) 123-4567", "(|551) 234-567"],
    // Backspace over layout only steps over it
    [PHONE_FORMAT, "(555) 123|4567", "(555) 123|-4567"],
    // a blank typed between the groups of another country's number stays before the caret
    [PHONE_FORMAT, "+44 2| 0", "+44 2| 0"],
    [PHONE_FORMAT, "+44 2 |0", "+44 2 |0"],
    [PHONE_FORMAT, "+44 |", "+44 |"],
    [PHONE_FORMAT, "+|", "+|"],
    [PHONE_FORMAT, "+44 20 79461| 0958", "+44 20 79461| 0958"],
    // a full number takes no further digit, wherever it is typed
    [PHONE_FORMAT, "+32 3456 7890 19|2345", "+32 3456 7890 1|2345"],
    [taxIdFormat("ein"), "12-34567|9", "12-34567|9"],
    [taxIdFormat("ein"), "12-3450|6789", "12-345|6789"],
    [taxIdFormat("ein"), "12-34567890|", "12-3456789|"],
    [taxIdFormat("ein"), "1|2-3456789", "1|2-3456789"],
    [taxIdFormat("ssn"), "123-4|5-6789", "123-4|5-6789"],
    [taxIdFormat("ssn"), "123-|5-6789", "123-|56-789"],
    [taxIdFormat("ssn"), "1239|-45-6789", "123|-45-6789"],
    // recovery codes: letters go up, a symbol typed in the middle keeps its place
    [RECOVERY_CODE_FORMAT, "ABCD-Ex|FGH", "ABCD-EX|FG-H"],
    [RECOVERY_CODE_FORMAT, "ABCD-|FGH-JKLM", "ABCD-|FGHJ-KLM"],
  ])("%#: %j", (format, typed, shown) => expect(edit(format, typed)).toBe(shown));
});

describe("a paste is formatted before the limit applies", () => {
  it.each([
    [PHONE_FORMAT, "+44 20 7946 0958|", "+44 20 7946 0958|"],
    [PHONE_FORMAT, "555.123.4567|", "(555) 123-4567|"],
    [PHONE_FORMAT, "  555 - 123 - 4567  |", "(555) 123-4567|"],
    [PHONE_FORMAT, "+49 (30) 1234-5678|", "+49 30 1234 5678|"],
    [PHONE_FORMAT, "+1 234 567 890 123 456 789|", "+123456789012345|"],
    [taxIdFormat("ein"), "  12 - 3456789  |", "12-3456789|"],
    [taxIdFormat("ssn"), " 123 45 6789 |", "123-45-6789|"],
    [RECOVERY_CODE_FORMAT, "   abcd-efgh-jklm   |", "ABCD-EFGH-JKLM|"],
    [RECOVERY_CODE_FORMAT, "\tABCD EFGH JKLM\n|", "ABCD-EFGH-JKLM|"],
    // pasted over part of a full field: the end of the paste is cut, the rest of the field stays
    [RECOVERY_CODE_FORMAT, "ABCD-WXYZ1|-JKLM", "ABCD-WXYZ|-JKLM"],
  ])("%#: %j", (format, typed, shown) => expect(edit(format, typed)).toBe(shown));
});
