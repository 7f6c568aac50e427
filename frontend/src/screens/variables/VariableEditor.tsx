import { useCallback, useEffect, useRef } from "react";
import { badgeBesideCaret, badgeMarkup, editorText, isInsideVariableBadge } from "./editorText";

export interface VariableEditorProps {
  value: string;
  onChange: (text: string) => void;
  className?: string;
  /** The editable element's accessible name. */
  label?: string;
}

// The offset of the caret in the element's text, so that the caret can be put back after the
// content is rebuilt.
function caretOffset(root: HTMLElement): number | null {
  const selection = root.ownerDocument.getSelection();
  if (!selection || selection.rangeCount === 0) return null;
  const range = selection.getRangeAt(0);
  if (!root.contains(range.endContainer)) return null;
  const before = root.ownerDocument.createRange();
  before.selectNodeContents(root);
  before.setEnd(range.endContainer, range.endOffset);
  const holder = root.ownerDocument.createElement("div");
  holder.appendChild(before.cloneContents());
  return editorText(holder).length;
}

function placeCaret(root: HTMLElement, offset: number) {
  const selection = root.ownerDocument.getSelection();
  if (!selection) return;
  let remaining = offset;
  const range = root.ownerDocument.createRange();
  for (const child of Array.from(root.childNodes)) {
    const length = child.nodeType === Node.TEXT_NODE ? (child as Text).length : child.nodeName === "BR" ? 1 : (child.textContent ?? "").length;
    if (remaining <= length) {
      if (child.nodeType === Node.TEXT_NODE) range.setStart(child, remaining);
      else if (remaining === 0) range.setStartBefore(child);
      else range.setStartAfter(child);
      range.collapse(true);
      selection.removeAllRanges();
      selection.addRange(range);
      return;
    }
    remaining -= length;
  }
  range.selectNodeContents(root);
  range.collapse(false);
  selection.removeAllRanges();
  selection.addRange(range);
}

// The owner keeps the text; the editor shows what it is given and reports every change. The
// owner's echo of the editor's own change (arriving while the editor is busy, or equal to what it
// reported) is not written back into the element, so the caret stays where the user types.
export default function VariableEditor({ value, onChange, className = "", label }: VariableEditorProps) {
  const ref = useRef<HTMLDivElement>(null);
  const busy = useRef(false);
  // The last text reported: the owner's echo of it is not written back.
  const reported = useRef<string | null>(null);
  const onChangeRef = useRef(onChange);
  onChangeRef.current = onChange;

  const holdBusy = useCallback(() => {
    busy.current = true;
    setTimeout(() => {
      busy.current = false;
    }, 0);
  }, []);

  useEffect(() => {
    const element = ref.current;
    if (!element || busy.current || value === reported.current) return;
    reported.current = null;
    const markup = badgeMarkup(value);
    if (markup !== element.innerHTML) {
      holdBusy();
      element.innerHTML = markup;
    }
  }, [value, holdBusy]);

  // Every input is reported, also one that comes while the previous is still being echoed: keys
  // typed within one tick would otherwise be missing from the owner's text.
  const report = () => {
    const element = ref.current;
    if (!element) return;
    holdBusy();
    const text = editorText(element);
    reported.current = text;
    onChangeRef.current(text);
  };

  const onKeyDown = (event: React.KeyboardEvent<HTMLDivElement>) => {
    if (event.key === "Backspace" || event.key === "Delete") {
      const selection = window.getSelection();
      if (isInsideVariableBadge(selection?.focusNode ?? null)) {
        event.preventDefault();
        return;
      }
      // A badge next to the caret goes as a whole, removed here: WebKitGTK's own deletion of a
      // non-editable element that ends the content can take the whole content with it.
      const badge = selection ? badgeBesideCaret(selection, event.key === "Backspace") : null;
      if (badge && ref.current?.contains(badge)) {
        event.preventDefault();
        const range = document.createRange();
        range.setStartBefore(badge);
        range.collapse(true);
        badge.remove();
        selection!.removeAllRanges();
        selection!.addRange(range);
        report();
      }
      return;
    }
    // A plain line break in place of the engine's new paragraph, so that both engines give the
    // same content for Enter.
    if (event.key === "Enter" && !event.nativeEvent.isComposing && !event.altKey && !event.ctrlKey && !event.metaKey) {
      event.preventDefault();
      document.execCommand("insertLineBreak");
    }
  };

  const onPaste = (event: React.ClipboardEvent<HTMLDivElement>) => {
    event.preventDefault();
    const text = event.clipboardData.getData("text/plain");
    document.execCommand("insertText", false, text);
    setTimeout(() => {
      const element = ref.current;
      if (!element) return;
      const caret = caretOffset(element);
      const markup = badgeMarkup(editorText(element));
      if (markup === element.innerHTML) return;
      holdBusy();
      element.innerHTML = markup;
      if (caret !== null) placeCaret(element, caret);
    }, 0);
  };

  return (
    <div
      ref={ref}
      contentEditable
      suppressContentEditableWarning
      role="textbox"
      aria-multiline="true"
      aria-label={label}
      className={`${className} variable-editor`.trim()}
      style={{ minHeight: "150px", outline: "none" }}
      onInput={report}
      onKeyDown={onKeyDown}
      onPaste={onPaste}
    />
  );
}
