import { useCallback, useRef, useState } from "react";
import { errorText } from "../api/invoke";

export interface FormSaveFailure {
  error: string;
  /** Sends the same save again. */
  retry: () => void;
}

/**
 * The save of a form sent by its button. A failure is kept with the command's text and the save
 * itself, so that "Try Again" sends it again; the form keeps what was typed. It is never sent again
 * on its own: a form's save may create a record, and a resend that crossed a late answer would
 * create it twice.
 */
export function useFormSave() {
  const [failure, setFailure] = useState<FormSaveFailure | null>(null);
  const [saving, setSaving] = useState(false);
  const busy = useRef(false);

  // `onSaved` follows the save, also when "Try Again" sent it.
  const run = useCallback(async (save: () => Promise<void>, onSaved?: () => void): Promise<boolean> => {
    if (busy.current) return false;
    busy.current = true;
    setSaving(true);
    try {
      await save();
      setFailure(null);
      onSaved?.();
      return true;
    } catch (error) {
      console.error("Save failed:", error);
      setFailure({ error: errorText(error), retry: () => void run(save, onSaved) });
      return false;
    } finally {
      busy.current = false;
      setSaving(false);
    }
  }, []);

  const clear = useCallback(() => setFailure(null), []);
  return { failure, saving, run, clear };
}
