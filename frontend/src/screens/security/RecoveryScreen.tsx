export interface RecoveryScreenProps {
  onComplete: () => void;
  onCancel: () => void;
}

// Stands in until the screen is built; the gate already leads here when the user asks for it.
export default function RecoveryScreen({ onCancel }: RecoveryScreenProps) {
  return (
    <main data-screen="recovery" data-placeholder="RecoveryScreen" className="flex min-h-screen flex-col items-center justify-center gap-4 bg-slate-900 text-white">
      <h1 className="text-2xl font-semibold">Recover access</h1>
      <p>The recovery screen will stand here.</p>
      <button type="button" onClick={onCancel} className="rounded bg-gray-700 px-4 py-2">
        Back
      </button>
    </main>
  );
}
