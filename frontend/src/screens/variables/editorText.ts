// The editor's text model: a stored text becomes markup with a badge per placeholder, and the
// editable element's content becomes text again. Both directions use "\n" for a line break, so a
// break typed with Enter (a <br>, a text "\n" or a new block, depending on the editing engine)
// reaches the reported text, and newlines already in a value come back unchanged.

const PLACEHOLDER = /\{\{(\w+)\}\}/g;

export function escapeMarkup(text: string): string {
  return text
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;")
    .replace(/'/g, "&#39;");
}

// A trailing newline at the end of a block shows no empty line by itself; the extra <br> makes it
// visible and is dropped again when the content is read back.
export function badgeMarkup(text: string): string {
  const escaped = escapeMarkup(text).replace(
    PLACEHOLDER,
    (placeholder, name: string) =>
      `<span class="variable-badge" contenteditable="false" data-var="${name}">${placeholder}</span>`,
  );
  return text.endsWith("\n") ? `${escaped}<br>` : escaped;
}

export function isBadge(node: Node): boolean {
  if (node.nodeType !== Node.ELEMENT_NODE) return false;
  const element = node as Element;
  return element.classList.contains("variable-badge") || !!element.getAttribute("data-var");
}

export function isInsideVariableBadge(node: Node | null): boolean {
  const body = node?.ownerDocument?.body;
  for (let current = node; current && current !== body; current = current.parentNode) {
    if (isBadge(current)) return true;
  }
  return false;
}

// The badge right before (backward) or right after the collapsed caret, if there is one.
export function badgeBesideCaret(selection: Selection, backward: boolean): Element | null {
  if (selection.rangeCount === 0 || !selection.isCollapsed) return null;
  const { startContainer: node, startOffset: offset } = selection.getRangeAt(0);
  let candidate: Node | null;
  if (node.nodeType === Node.TEXT_NODE) {
    const length = (node as Text).length;
    if (backward) candidate = offset === 0 ? node.previousSibling : null;
    else candidate = offset === length ? node.nextSibling : null;
  } else {
    candidate = (backward ? node.childNodes[offset - 1] : node.childNodes[offset]) ?? null;
  }
  return candidate && isBadge(candidate) ? (candidate as Element) : null;
}

const BLOCKS = new Set(["DIV", "P", "LI", "UL", "OL", "PRE", "BLOCKQUOTE", "H1", "H2", "H3", "H4", "H5", "H6", "SECTION", "ARTICLE"]);

// Reads the text the element shows: text nodes as they are, a badge as its placeholder text, a
// <br> as a line break, and a block as a line of its own. A line break that is the last thing in
// its block shows no line of its own: it is the engines' placeholder that keeps an empty last
// line open (a <br>, or in pre-wrap text a second newline), so it is not part of the text.
export function editorText(root: Node): string {
  let out = "";
  let lineHasContent = false;
  let breakPending = false;
  let trailingBrAt = -1;

  const content = (text: string) => {
    if (text === "") return;
    if (breakPending) {
      out += "\n";
      breakPending = false;
    }
    out += text;
    lineHasContent = !text.endsWith("\n");
    trailingBrAt = text.endsWith("\n") ? out.length : -1;
  };

  const walk = (node: Node) => {
    for (const child of Array.from(node.childNodes)) {
      if (child.nodeType === Node.TEXT_NODE) {
        content((child as Text).data);
      } else if (child.nodeType === Node.ELEMENT_NODE) {
        const element = child as Element;
        if (isBadge(element)) {
          content(element.textContent ?? "");
        } else if (element.tagName === "BR") {
          content("\n");
        } else if (BLOCKS.has(element.tagName)) {
          if (lineHasContent || breakPending) {
            out += "\n";
            lineHasContent = false;
            breakPending = false;
          }
          trailingBrAt = -1;
          walk(element);
          endBlock();
          breakPending = true;
        } else {
          walk(element);
        }
      }
    }
  };

  const endBlock = () => {
    if (trailingBrAt === out.length) out = out.slice(0, -1);
    trailingBrAt = -1;
    lineHasContent = false;
  };

  walk(root);
  endBlock();
  return out;
}
