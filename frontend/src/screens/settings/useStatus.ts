import { useCallback, useEffect, useRef, useState } from "react";

export interface Status {
  text: string;
  failed: boolean;
}

const NONE: Status = { text: "", failed: false };

// One status line: a new text cancels the clearing timer of the one before it, so a late timer
// never erases a newer text (a failure that came after a success, say).
export function useStatus() {
  const [status, setStatus] = useState<Status>(NONE);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const cancelTimer = useCallback(() => {
    if (timer.current !== null) {
      clearTimeout(timer.current);
      timer.current = null;
    }
  }, []);

  const show = useCallback(
    (text: string, { failed = false, clearAfterMs }: { failed?: boolean; clearAfterMs?: number } = {}) => {
      cancelTimer();
      setStatus({ text, failed });
      if (clearAfterMs !== undefined) {
        timer.current = setTimeout(() => {
          timer.current = null;
          setStatus(NONE);
        }, clearAfterMs);
      }
    },
    [cancelTimer],
  );

  useEffect(() => cancelTimer, [cancelTimer]);

  return [status, show] as const;
}
