import { useEffect, useLayoutEffect, useRef, useState, type FormEvent } from "react";
import { errorText } from "../../api/invoke";
import PageReloadedNotice from "../../components/PageReloadedNotice";
import { nowSeconds, useAppStore } from "../../stores/appStore";
import { ErrorBox, LockIcon, PassphraseField, SecurityFrame, linkButtonClass, primaryButtonClass } from "./SecurityFrame";
import { formatCountdown } from "./passphrase";

export interface LockScreenProps {
  onUnlock: () => void;
  onForgotPassphrase?: () => void;
}

const ATTEMPTS_BEFORE_LOCKOUT = 3;
const CLOCK_TICK_MS = 1000;

function refusedMessage(failedAttempts: number, lockoutSeconds: number | null): string {
  if (lockoutSeconds !== null && lockoutSeconds > 0) {
    return `Too many failed attempts. Try again in ${formatCountdown(lockoutSeconds)}`;
  }
  const left = Math.max(0, ATTEMPTS_BEFORE_LOCKOUT - failedAttempts);
  return `Incorrect passphrase. ${left} attempt${left === 1 ? "" : "s"} remaining.`;
}

export default function LockScreen({ onUnlock, onForgotPassphrase }: LockScreenProps) {
  const unlock = useAppStore((s) => s.unlock);
  const lockoutUntil = useAppStore((s) => s.lockoutUntil);
  const [passphrase, setPassphrase] = useState("");
  const [message, setMessage] = useState("");
  const [busy, setBusy] = useState(false);
  const [now, setNow] = useState(nowSeconds);
  const field = useRef<HTMLInputElement>(null);

  // The screen's own clock: the countdown runs down and the form comes back without any call.
  useEffect(() => {
    const tick = setInterval(() => setNow(nowSeconds()), CLOCK_TICK_MS);
    return () => clearInterval(tick);
  }, []);

  // A lockout that has just begun counts from this moment, not from the last tick; before the
  // first paint, so it never shows a second too many.
  useLayoutEffect(() => setNow(nowSeconds()), [lockoutUntil]);

  const remaining = lockoutUntil === null ? 0 : Math.max(0, lockoutUntil - now);
  const lockedOut = remaining > 0;

  // The refusal that started a lockout said "Try again in 5:00"; once it is over that is no
  // longer true, and the form stands as before the lockout.
  const wasLockedOut = useRef(lockedOut);
  useEffect(() => {
    if (wasLockedOut.current && !lockedOut) setMessage("");
    wasLockedOut.current = lockedOut;
  }, [lockedOut]);

  // The field is disabled during a lockout and while busy; it takes the focus back afterwards.
  useEffect(() => {
    if (!lockedOut && !busy) field.current?.focus();
  }, [lockedOut, busy]);

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (lockedOut || busy || passphrase === "") return;
    setMessage("");
    setBusy(true);
    try {
      const result = await unlock(passphrase);
      if (result.success) {
        onUnlock();
      } else {
        setPassphrase("");
        setMessage(refusedMessage(result.failed_attempts, result.lockout_seconds));
      }
    } catch (error) {
      setMessage(errorText(error));
    } finally {
      setBusy(false);
    }
  }

  return (
    <SecurityFrame
      screen="lock"
      badge="blue"
      icon={<LockIcon size={32} />}
      heading="Keldravine Locked"
      subheading="Enter your passphrase to continue"
    >
      <PageReloadedNotice />
      {lockedOut && (
        <div role="timer" aria-label="Lockout" className="mb-4 rounded-lg border border-red-200 bg-red-50 p-4 text-center">
          <p className="font-semibold text-red-800">Too many failed attempts</p>
          <p className="my-2 font-mono text-4xl font-bold text-red-700" data-countdown>
            {formatCountdown(remaining)}
          </p>
          <p className="text-sm text-red-700">Try again in</p>
        </div>
      )}
      <form onSubmit={submit} className="space-y-4">
        <PassphraseField
          id="lock-passphrase"
          label="Passphrase"
          placeholder="Enter your passphrase"
          value={passphrase}
          onChange={setPassphrase}
          disabled={lockedOut || busy}
          autoComplete="current-password"
          autoFocus
          inputRef={field}
        />
        <ErrorBox message={message} />
        <button type="submit" disabled={passphrase === "" || busy || lockedOut} className={primaryButtonClass}>
          {lockedOut ? `${formatCountdown(remaining)} remaining` : busy ? "Unlocking..." : "Unlock"}
        </button>
      </form>
      <div className="mt-6 space-y-2 text-center">
        <p className="text-xs text-gray-600">Passphrase requires: 8+ characters, number, and symbol</p>
        {onForgotPassphrase && (
          <button type="button" onClick={onForgotPassphrase} className={linkButtonClass}>
            Forgot passphrase?
          </button>
        )}
      </div>
    </SecurityFrame>
  );
}
