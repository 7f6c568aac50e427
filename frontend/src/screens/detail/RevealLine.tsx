export const MASKED_EYE = "\u{1F441}\u{FE0F}\u{1F5E8}\u{FE0F}";
export const OPEN_EYE = "\u{1F441}\u{FE0F}";

export function RevealToggle({ revealed, onToggle, label }: { revealed: boolean; onToggle: () => void; label: string }) {
  return (
    <button
      type="button"
      onClick={onToggle}
      title="Toggle reveal"
      aria-label={`Toggle reveal of ${label}`}
      aria-pressed={revealed}
      className="rounded px-1 text-sm hover:bg-gray-100 dark:hover:bg-gray-700"
    >
      {revealed ? OPEN_EYE : MASKED_EYE}
    </button>
  );
}
