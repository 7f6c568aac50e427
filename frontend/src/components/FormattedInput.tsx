import { useLayoutEffect, useRef, useState, type ChangeEvent, type InputHTMLAttributes } from "react";
import { applyEdit, type FieldFormat } from "../lib/caret";

export type FormattedInputProps = Omit<InputHTMLAttributes<HTMLInputElement>, "value" | "onChange" | "maxLength"> & {
  format: FieldFormat;
  value: string;
  onValueChange: (value: string) => void;
};

// An input whose text is rewritten by `format` on every change, with the caret kept after the
// character the user just typed or deleted. There is no maxLength: the browser would cut a paste
// before its separators are taken out, so the format's own limit counts symbols instead.
export default function FormattedInput({ format, value, onValueChange, ...props }: FormattedInputProps) {
  const input = useRef<HTMLInputElement>(null);
  // A new object on every change, so the caret is placed even when the text came out the same
  // (a separator typed and taken out again, a key refused by a full field).
  const [caret, setCaret] = useState<{ at: number } | null>(null);

  useLayoutEffect(() => {
    const element = input.current;
    if (caret === null || element === null || element.ownerDocument.activeElement !== element) return;
    element.setSelectionRange(caret.at, caret.at);
  }, [caret]);

  function change(event: ChangeEvent<HTMLInputElement>) {
    const element = event.target;
    const edited = applyEdit(format, element.value, element.selectionStart ?? element.value.length);
    setCaret({ at: edited.caret });
    onValueChange(edited.value);
  }

  return <input {...props} ref={input} value={value} onChange={change} />;
}
