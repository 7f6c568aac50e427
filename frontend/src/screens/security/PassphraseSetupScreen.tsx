import { useState, type FormEvent } from "react";
import { errorText } from "../../api/invoke";
import { useAppStore } from "../../stores/appStore";
import { CheckIcon, CrossIcon, ErrorBox, PassphraseField, SecurityFrame, ShieldCheckIcon, primaryButtonClass } from "./SecurityFrame";
import RecoveryCodesModal from "./RecoveryCodesModal";
import { passphraseRequirements, passphraseRuleError, passphraseStrength } from "./passphrase";

function StrengthMeter({ passphrase }: { passphrase: string }) {
  if (passphrase === "") return null;
  const strength = passphraseStrength(passphrase);
  return (
    <div className="mt-2" data-strength={strength.label}>
      <div className="flex gap-1" aria-hidden="true">
        {[1, 2, 3].map((bar) => (
          <div key={bar} className={`h-1.5 flex-1 rounded ${bar <= strength.level ? strength.colour : "bg-gray-200"}`} />
        ))}
      </div>
      <p className="mt-1 text-xs text-gray-600">
        <span className="sr-only">Strength: </span>
        {strength.label}
      </p>
    </div>
  );
}

export default function PassphraseSetupScreen({ onComplete }: { onComplete: () => void }) {
  const setPassphrase = useAppStore((s) => s.setPassphrase);
  const getRecoveryCodes = useAppStore((s) => s.getRecoveryCodes);
  const [passphrase, setPassphraseText] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [message, setMessage] = useState("");
  const [busy, setBusy] = useState(false);
  const [codes, setCodes] = useState<string[]>([]);
  const [showCodes, setShowCodes] = useState(false);

  async function submit(event: FormEvent) {
    event.preventDefault();
    setMessage("");
    const broken = passphraseRuleError(passphrase, confirmation);
    if (broken) {
      setMessage(broken);
      return;
    }
    setBusy(true);
    try {
      await setPassphrase(passphrase);
      setCodes(await getRecoveryCodes());
      setShowCodes(true);
    } catch (error) {
      setMessage(errorText(error));
      setBusy(false);
    }
  }

  function closeCodes() {
    setShowCodes(false);
    onComplete();
  }

  return (
    <SecurityFrame
      screen="setup"
      badge="green"
      icon={<ShieldCheckIcon size={32} />}
      heading="Secure Your Keldravine"
      subheading="Create a passphrase to protect your data"
    >
      <form onSubmit={submit} className="space-y-4" noValidate>
        <PassphraseField
          id="setup-passphrase"
          label="Passphrase"
          placeholder="Create a passphrase"
          value={passphrase}
          onChange={setPassphraseText}
          disabled={busy}
          autoFocus
        >
          <StrengthMeter passphrase={passphrase} />
        </PassphraseField>
        <PassphraseField
          id="setup-confirmation"
          label="Confirm Passphrase"
          placeholder="Confirm your passphrase"
          value={confirmation}
          onChange={setConfirmation}
          disabled={busy}
        />
        <div className="rounded-lg bg-gray-50 p-3 text-sm">
          <p className="mb-2 font-medium text-gray-700">Requirements:</p>
          <ul className="space-y-1">
            {passphraseRequirements(passphrase, confirmation).map(({ label, met }) => (
              <li key={label} data-met={met} className={`flex items-center gap-2 ${met ? "text-green-700" : "text-gray-600"}`}>
                {met ? <CheckIcon size={16} className="text-green-600" /> : <CrossIcon size={16} className="text-gray-400" />}
                <span>
                  {label}
                  <span className="sr-only">{met ? " (met)" : " (not met)"}</span>
                </span>
              </li>
            ))}
          </ul>
        </div>
        <ErrorBox message={message} />
        <button type="submit" disabled={busy || passphrase === "" || confirmation === ""} className={primaryButtonClass}>
          {busy ? "Setting Passphrase..." : "Set Passphrase"}
        </button>
      </form>
      <div className="mt-6 rounded-lg border border-yellow-300 bg-yellow-50 px-4 py-3 text-sm text-yellow-900">
        <strong>Important:</strong> Your passphrase cannot be recovered if forgotten. Please remember it.
      </div>
      <RecoveryCodesModal isOpen={showCodes} codes={codes} onClose={closeCodes} />
    </SecurityFrame>
  );
}
