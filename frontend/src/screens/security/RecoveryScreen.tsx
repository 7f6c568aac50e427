import { useState, type FormEvent } from "react";
import { errorText } from "../../api/invoke";
import * as commands from "../../api/commands";
import FormattedInput from "../../components/FormattedInput";
import { useAppStore } from "../../stores/appStore";
import {
  CheckIcon,
  ErrorBox,
  LockIcon,
  PassphraseField,
  SecurityFrame,
  fieldClass,
  linkButtonClass,
  primaryButtonClass,
} from "./SecurityFrame";
import {
  RECOVERY_CODE_FORMAT,
  RECOVERY_CODE_SYMBOLS,
  passphraseRuleError,
  recoveryCodeSymbols,
} from "./passphrase";

export interface RecoveryScreenProps {
  onComplete: () => void;
  onCancel: () => void;
}

type Step = "code" | "passphrase" | "success";

// What the success step says depends on the unlock that followed the reset: a lockout still in
// force refuses it, and the user must not be told that the app is unlocked when it is not.
type Outcome = "unlocked" | "lockedOut" | "locked";

const OUTCOME_TEXT: Record<Outcome, string> = {
  unlocked: "Your passphrase has been reset. You are now unlocked.",
  lockedOut: "Your passphrase has been reset. Your new passphrase will unlock Keldravine once the lockout ends.",
  locked: "Your passphrase has been reset. Unlock Keldravine with your new passphrase.",
};

export default function RecoveryScreen({ onComplete, onCancel }: RecoveryScreenProps) {
  const unlock = useAppStore((s) => s.unlock);
  const [step, setStep] = useState<Step>("code");
  const [code, setCode] = useState("");
  const [message, setMessage] = useState("");
  const [busy, setBusy] = useState(false);
  const [passphrase, setPassphrase] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [outcome, setOutcome] = useState<Outcome>("unlocked");

  const symbols = recoveryCodeSymbols(code);

  async function verify(event: FormEvent) {
    event.preventDefault();
    if (busy || symbols.length !== RECOVERY_CODE_SYMBOLS) return;
    setMessage("");
    setBusy(true);
    try {
      const valid = await commands.verifyRecoveryCode({ code: symbols });
      if (valid) setStep("passphrase");
      else setMessage("Invalid or already used recovery code");
    } catch (error) {
      setMessage(errorText(error));
    } finally {
      setBusy(false);
    }
  }

  async function reset(event: FormEvent) {
    event.preventDefault();
    if (busy || passphrase === "" || confirmation === "") return;
    setMessage("");
    const broken = passphraseRuleError(passphrase, confirmation);
    if (broken) {
      setMessage(broken);
      return;
    }
    setBusy(true);
    try {
      await commands.resetPassphraseWithRecovery({ recoveryCode: symbols, newPassphrase: passphrase });
      const result = await unlock(passphrase);
      setOutcome(
        result.success ? "unlocked" : result.lockout_seconds !== null && result.lockout_seconds > 0 ? "lockedOut" : "locked",
      );
      setStep("success");
    } catch (error) {
      setMessage(errorText(error));
    } finally {
      setBusy(false);
    }
  }

  const back = (
    <div className="mt-6 text-center">
      <button type="button" onClick={onCancel} className={linkButtonClass}>
        Back to Lock Screen
      </button>
    </div>
  );

  if (step === "success") {
    return (
      <SecurityFrame screen="recovery" badge="green" icon={<CheckIcon size={32} />} heading="Recovery Successful">
        <p className="mb-6 text-center text-gray-700" data-outcome={outcome}>
          {OUTCOME_TEXT[outcome]}
        </p>
        <button type="button" onClick={onComplete} autoFocus className={primaryButtonClass}>
          Continue
        </button>
      </SecurityFrame>
    );
  }

  if (step === "passphrase") {
    return (
      <SecurityFrame
        screen="recovery"
        badge="yellow"
        icon={<LockIcon size={32} />}
        heading="Create New Passphrase"
        subheading="Choose a new passphrase for your account"
      >
        <form onSubmit={reset} className="space-y-4" noValidate>
          <PassphraseField
            id="recovery-passphrase"
            label="New Passphrase"
            placeholder="Create a new passphrase"
            value={passphrase}
            onChange={setPassphrase}
            disabled={busy}
            autoFocus
          />
          <PassphraseField
            id="recovery-confirmation"
            label="Confirm New Passphrase"
            placeholder="Confirm new passphrase"
            value={confirmation}
            onChange={setConfirmation}
            disabled={busy}
          />
          <ErrorBox message={message} />
          <button type="submit" disabled={busy || passphrase === "" || confirmation === ""} className={primaryButtonClass}>
            {busy ? "Resetting..." : "Reset Passphrase"}
          </button>
        </form>
        {back}
      </SecurityFrame>
    );
  }

  return (
    <SecurityFrame
      screen="recovery"
      badge="yellow"
      icon={<LockIcon size={32} />}
      heading="Recover Access"
      subheading="Enter one of your recovery codes"
    >
      <form onSubmit={verify} className="space-y-4">
        <div>
          <label htmlFor="recovery-code" className="mb-1 block text-sm font-medium text-gray-700">
            Recovery Code
          </label>
          <FormattedInput
            id="recovery-code"
            type="text"
            autoComplete="off"
            autoCapitalize="characters"
            spellCheck={false}
            autoFocus
            placeholder="XXXX-XXXX-XXXX"
            format={RECOVERY_CODE_FORMAT}
            value={code}
            onValueChange={setCode}
            disabled={busy}
            className={`${fieldClass} text-center font-mono text-2xl tracking-widest`}
          />
        </div>
        <ErrorBox message={message} />
        <button type="submit" disabled={busy || symbols.length !== RECOVERY_CODE_SYMBOLS} className={primaryButtonClass}>
          {busy ? "Verifying..." : "Verify Code"}
        </button>
      </form>
      {back}
    </SecurityFrame>
  );
}
