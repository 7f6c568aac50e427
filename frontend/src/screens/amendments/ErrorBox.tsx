// A failed command's own text at the top of an amendment page; what the user typed stays.
export default function ErrorBox({ message, onDismiss }: { message: string | null; onDismiss: () => void }) {
  if (!message) return null;
  return (
    <div role="alert" className="mb-4 flex items-start justify-between gap-4 rounded-lg border border-red-300 bg-red-50 p-3 text-red-800 dark:border-red-700 dark:bg-red-900/40 dark:text-red-200">
      <p className="whitespace-pre-line">{message}</p>
      <button type="button" onClick={onDismiss} aria-label="Dismiss error" className="rounded px-2 hover:bg-red-100 dark:hover:bg-red-800">
        ×
      </button>
    </div>
  );
}
