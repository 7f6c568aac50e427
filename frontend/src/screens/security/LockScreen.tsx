export interface LockScreenProps {
  onUnlock: () => void;
  onForgotPassphrase: () => void;
}

// Stands in until the screen is built; the gate already leads here while the app is locked.
export default function LockScreen({ onForgotPassphrase }: LockScreenProps) {
  return (
    <main data-screen="lock" data-placeholder="LockScreen" className="flex min-h-screen flex-col items-center justify-center gap-4 bg-slate-900 text-white">
      <h1 className="text-2xl font-semibold">Keldravine is locked</h1>
      <p>The lock screen will stand here.</p>
      <button type="button" onClick={onForgotPassphrase} className="text-blue-300 underline">
        Forgot passphrase?
      </button>
    </main>
  );
}
