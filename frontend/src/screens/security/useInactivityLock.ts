import { useCallback, useEffect, useRef } from "react";
import { useAppStore } from "../../stores/appStore";

const INPUT_EVENTS = ["mousedown", "mousemove", "keydown", "scroll", "touchstart"] as const;
const MS_PER_MINUTE = 60_000;
// Longer delays overflow the timer and would fire at once.
const LONGEST_DELAY_MS = 2 ** 31 - 1;

function armed(isLocked: boolean, appLockEnabled: boolean, inactivityTimeout: number): boolean {
  return !isLocked && appLockEnabled && inactivityTimeout > 0;
}

// Locks the app after the chosen minutes without mouse, key, scroll or touch input anywhere in
// the window; armed only while unlocked, with the app lock on and a timeout above 0.
export function useInactivityLock(): { resetTimer: () => void } {
  const isLocked = useAppStore((s) => s.isLocked);
  const appLockEnabled = useAppStore((s) => s.appLockEnabled);
  const inactivityTimeout = useAppStore((s) => s.inactivityTimeout);
  const lock = useAppStore((s) => s.lock);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // Read by restarts from the listeners, which must see the values of now, not of their setup.
  const latest = useRef({ isLocked, appLockEnabled, inactivityTimeout });
  latest.current = { isLocked, appLockEnabled, inactivityTimeout };

  const clear = useCallback(() => {
    if (timer.current !== null) {
      clearTimeout(timer.current);
      timer.current = null;
    }
  }, []);

  const resetTimer = useCallback(() => {
    clear();
    const now = latest.current;
    if (!armed(now.isLocked, now.appLockEnabled, now.inactivityTimeout)) return;
    timer.current = setTimeout(
      () => {
        timer.current = null;
        // The page locks whatever lock_app answers; the next unlock arms the timer again.
        void lock();
      },
      Math.min(now.inactivityTimeout * MS_PER_MINUTE, LONGEST_DELAY_MS),
    );
  }, [clear, lock]);

  useEffect(() => {
    if (!armed(isLocked, appLockEnabled, inactivityTimeout)) return;
    resetTimer();
    const onInput = () => resetTimer();
    for (const name of INPUT_EVENTS) document.addEventListener(name, onInput, { passive: true });
    return () => {
      for (const name of INPUT_EVENTS) document.removeEventListener(name, onInput);
      clear();
    };
  }, [isLocked, appLockEnabled, inactivityTimeout, resetTimer, clear]);

  return { resetTimer };
}
