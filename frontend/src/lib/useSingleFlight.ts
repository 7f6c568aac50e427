import { useCallback, useEffect, useRef, useState } from "react";

/**
 * One call of an action at a time, for the buttons that create a record: while `run`'s work is
 * under way a second click or Enter does nothing, and `busy` is on so that the button shows it
 * is disabled. The check is a ref, not the state, because a double click lands before React has
 * drawn the disabled button.
 */
export function useSingleFlight(): [busy: boolean, run: (work: () => Promise<void>) => Promise<void>] {
  const running = useRef(false);
  const [busy, setBusy] = useState(false);
  // A button that is disabled while focused loses the focus to the page; it gets it back once it
  // is enabled again, so a keyboard user goes on from where they were.
  const refocus = useRef<HTMLElement | null>(null);

  useEffect(() => {
    if (busy) return;
    const element = refocus.current;
    refocus.current = null;
    const active = document.activeElement;
    if (element?.isConnected && (active === null || active === document.body)) element.focus();
  }, [busy]);

  const run = useCallback(async (work: () => Promise<void>) => {
    if (running.current) return;
    running.current = true;
    refocus.current = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    setBusy(true);
    try {
      await work();
    } finally {
      running.current = false;
      setBusy(false);
    }
  }, []);

  return [busy, run];
}
