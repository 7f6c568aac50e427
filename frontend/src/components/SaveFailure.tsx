import type { SaveFailure as Failure } from "../lib/saveQueue";

// A save the back end refused, said beside the edit with a way to send it again. The edit itself
// stays where it was typed.
export function SaveFailureNote({ error, resending = false, onRetry, className = "" }: {
  error: string;
  resending?: boolean;
  onRetry: () => void;
  className?: string;
}) {
  return (
    <div
      role="alert"
      data-save-failed
      className={`flex flex-wrap items-center justify-between gap-3 rounded-lg border border-red-300 bg-red-50 px-3 py-2 text-sm text-red-800 dark:border-red-800 dark:bg-red-950/50 dark:text-red-200 ${className}`}
    >
      <p className="min-w-0 whitespace-pre-line break-words">Not saved: {error}</p>
      <button
        type="button"
        onClick={onRetry}
        disabled={resending}
        className="rounded-lg border border-red-400 bg-white px-3 py-1 font-medium text-red-800 hover:bg-red-100 disabled:cursor-not-allowed disabled:opacity-60 dark:border-red-600 dark:bg-gray-800 dark:text-red-200 dark:hover:bg-gray-700"
      >
        Try Again
      </button>
    </div>
  );
}

/** The failure of a save queue, when there is one. */
export default function SaveFailure({ failure, onRetry, className }: {
  failure: Failure | null;
  onRetry: () => void;
  className?: string;
}) {
  if (!failure) return null;
  return <SaveFailureNote error={failure.error} resending={failure.resending} onRetry={onRetry} className={className} />;
}
