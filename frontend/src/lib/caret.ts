// Formatted fields (phone, tax id, recovery code) are rewritten whole on every change. The caret
// is put back after the same number of value characters (digits, code symbols) as before the
// rewrite, so an edit in the middle goes on where the user is typing, not at the end.

export interface FieldFormat {
  format(text: string): string;
  /** A character that carries the value; anything else is layout the formatter puts back. */
  isSymbol(ch: string): boolean;
  /** The most symbols the value holds. */
  limit: number;
}

export interface Edited {
  value: string;
  caret: number;
}

function symbolCount(format: FieldFormat, text: string): number {
  let count = 0;
  for (const ch of text) if (format.isSymbol(ch)) count += 1;
  return count;
}

// The position after the first `count` symbols of `text` (0 when none).
function afterSymbols(format: FieldFormat, text: string, count: number): number {
  if (count === 0) return 0;
  let seen = 0;
  for (let i = 0; i < text.length; i += 1) {
    if (format.isSymbol(text[i]) && ++seen === count) return i + 1;
  }
  return text.length;
}

/**
 * The field after the browser turned it into `typed` with the caret at `caret`. Past the limit,
 * the symbols just before the caret go, which are the ones just typed or pasted: a full field
 * takes no further key, and a paste is cut only after its blanks and separators are gone.
 */
export function applyEdit(format: FieldFormat, typed: string, caret: number): Edited {
  let text = typed;
  let at = Math.max(0, Math.min(caret, typed.length));
  let excess = symbolCount(format, text) - format.limit;
  for (let i = at - 1; i >= 0 && excess > 0; i -= 1) {
    if (!format.isSymbol(text[i])) continue;
    text = text.slice(0, i) + text.slice(i + 1);
    at -= 1;
    excess -= 1;
  }
  const value = format.format(text);
  let position = afterSymbols(format, value, symbolCount(format, text.slice(0, at)));
  // The caret stood after layout (a blank typed between groups, or the blank before a deleted
  // digit): it goes past the layout that follows, so the next key lands where it was aimed.
  if (at > 0 && !format.isSymbol(text[at - 1])) {
    while (position < value.length && !format.isSymbol(value[position])) position += 1;
  }
  return { value, caret: Math.min(position, value.length) };
}
