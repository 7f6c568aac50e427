// Stands in until the screen is built; the gate already leads here on a first start.
export default function PassphraseSetupScreen({ onComplete }: { onComplete: () => void }) {
  return (
    <main data-screen="setup" data-placeholder="PassphraseSetupScreen" className="flex min-h-screen flex-col items-center justify-center gap-4 bg-slate-900 text-white">
      <h1 className="text-2xl font-semibold">Set up a passphrase</h1>
      <p>The passphrase set-up screen will stand here.</p>
      <button type="button" onClick={onComplete} className="rounded bg-blue-600 px-4 py-2">
        Continue
      </button>
    </main>
  );
}
