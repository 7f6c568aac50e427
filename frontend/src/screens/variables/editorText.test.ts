import { describe, expect, it } from "vitest";
import { badgeBesideCaret, badgeMarkup, editorText, isInsideVariableBadge } from "./editorText";

type Row = {
  name: string;
  /** The element's content: markup the editing engine left, or the editor's own markup of a value. */
  html: string;
  text: string;
  badges: string[];
};

const shown = (value: string) => badgeMarkup(value);

// What the element holds after typing, Enter, pasting and a rebuild, and the text it reports.
const cases: Row[] = [
  { name: "typed text", html: "Hello there", text: "Hello there", badges: [] },
  { name: "Enter as <br> between lines", html: "abc<br>def", text: "abc\ndef", badges: [] },
  { name: "Enter at the end: the engine's placeholder <br> adds nothing", html: "abc<br><br>", text: "abc\n", badges: [] },
  { name: "Enter as a text newline with its placeholder", html: "abc\n<br>", text: "abc\n", badges: [] },
  { name: "Enter at the end of pre-wrap text: the second newline keeps the line open", html: "abc\n\n", text: "abc\n", badges: [] },
  { name: "Enter twice, then typing", html: "abc\n\ndef", text: "abc\n\ndef", badges: [] },
  { name: "Enter as a new block", html: "abc<div>def</div>", text: "abc\ndef", badges: [] },
  { name: "Enter as an empty block", html: "abc<div><br></div>", text: "abc\n", badges: [] },
  { name: "blocks only, with an empty line between", html: "<div>a</div><div><br></div><div>b</div>", text: "a\n\nb", badges: [] },
  {
    name: "pasted placeholders after the rebuild",
    html: shown("Pay {{TRUST_NAME}} at {{VESTING_AGE}}{{VESTING_AGE}}"),
    text: "Pay {{TRUST_NAME}} at {{VESTING_AGE}}{{VESTING_AGE}}",
    badges: ["TRUST_NAME", "VESTING_AGE", "VESTING_AGE"],
  },
  {
    name: "text that looks like markup or a placeholder stays plain",
    html: shown(`<b>"x" & 'y'</b> {{ TRUST_NAME }} {{TRUST-NAME}} &amp;`),
    text: `<b>"x" & 'y'</b> {{ TRUST_NAME }} {{TRUST-NAME}} &amp;`,
    badges: [],
  },
  {
    name: "stored text with newlines, blank lines and a trailing newline",
    html: shown("ARTICLE I\n\n{{GRANTOR_NAME}} declares\nthe trust.\n"),
    text: "ARTICLE I\n\n{{GRANTOR_NAME}} declares\nthe trust.\n",
    badges: ["GRANTOR_NAME"],
  },
  { name: "a newline alone", html: shown("\n"), text: "\n", badges: [] },
  { name: "empty", html: shown(""), text: "", badges: [] },
];

describe("the variable editor's text model", () => {
  it.each(cases)("$name", ({ html, text, badges }) => {
    const root = document.createElement("div");
    root.innerHTML = html;
    expect(editorText(root)).toBe(text);
    const found = Array.from(root.querySelectorAll(".variable-badge"));
    expect(found.map((b) => b.getAttribute("data-var"))).toEqual(badges);
    for (const badge of found) {
      expect(badge.getAttribute("contenteditable")).toBe("false");
      expect(badge.textContent).toBe(`{{${badge.getAttribute("data-var")}}}`);
    }
    // Shown again, the reported text gives the same content.
    const again = document.createElement("div");
    again.innerHTML = badgeMarkup(text);
    expect(editorText(again)).toBe(text);
  });

  it("Backspace is held inside a badge only, not in the text after it", () => {
    document.body.innerHTML = `<div>${badgeMarkup("a {{TRUST_NAME}} b")}</div>`;
    const badge = document.querySelector(".variable-badge")!;
    expect(isInsideVariableBadge(badge.firstChild)).toBe(true);
    expect(isInsideVariableBadge(badge.nextSibling)).toBe(false);
    expect(isInsideVariableBadge(document.body)).toBe(false);
    const marked = document.createElement("span");
    marked.setAttribute("data-var", "X");
    marked.append("x");
    expect(isInsideVariableBadge(marked.firstChild)).toBe(true);
  });

  it("Backspace right after a badge and Delete right before one find the whole badge", () => {
    document.body.innerHTML = `<div>${badgeMarkup("a {{TRUST_NAME}}{{VESTING_AGE}} b")}</div>`;
    const root = document.body.firstElementChild!;
    const [first, second] = Array.from(root.querySelectorAll(".variable-badge"));
    const caretAt = (node: Node, offset: number) => {
      const range = document.createRange();
      range.setStart(node, offset);
      range.collapse(true);
      getSelection()!.removeAllRanges();
      getSelection()!.addRange(range);
      return getSelection()!;
    };
    const after = second.nextSibling!;
    expect(badgeBesideCaret(caretAt(after, 0), true)).toBe(second);
    expect(badgeBesideCaret(caretAt(after, 1), true)).toBeNull();
    expect(badgeBesideCaret(caretAt(root, 2), true)).toBe(first);
    expect(badgeBesideCaret(caretAt(root, 2), false)).toBe(second);
    expect(badgeBesideCaret(caretAt(root.firstChild!, 2), false)).toBe(first);
    expect(badgeBesideCaret(caretAt(root.firstChild!, 1), false)).toBeNull();
  });
});
