import { useCallback, useEffect, useRef, useState, type DependencyList, type ReactNode } from "react";
import { errorText } from "../api/invoke";

// Where a load stands. A failed load is never drawn as an empty list: the screen shows the
// command's own text with a way to try again, and offers no adding until the list is there.
export type LoadStatus = { state: "loading" } | { state: "loaded" } | { state: "failed"; error: string };

export const LOADING: LoadStatus = { state: "loading" };
export const LOADED: LoadStatus = { state: "loaded" };

export function failedLoad(error: unknown): LoadStatus {
  return { state: "failed", error: errorText(error) };
}

export function LoadFailure({ error, onRetry, className = "" }: { error: string; onRetry: () => void; className?: string }) {
  return (
    <div
      role="alert"
      data-load-failed
      className={`flex flex-wrap items-center justify-between gap-3 rounded-lg border border-red-300 bg-red-50 p-4 text-red-800 dark:border-red-800 dark:bg-red-950/50 dark:text-red-200 ${className}`}
    >
      <p className="min-w-0 whitespace-pre-line break-words">{error}</p>
      <button
        type="button"
        onClick={onRetry}
        className="rounded-lg border border-red-400 bg-white px-4 py-1.5 font-medium text-red-800 hover:bg-red-100 dark:border-red-600 dark:bg-gray-800 dark:text-red-200 dark:hover:bg-gray-700"
      >
        Retry
      </button>
    </div>
  );
}

export function LoadingText() {
  return <p className="text-gray-600 dark:text-gray-300">Loading...</p>;
}

// The one switch of every screen between "loading", "failed, with Retry" and what it loaded.
export default function Loaded({
  status,
  onRetry,
  loading = <LoadingText />,
  children,
}: {
  status: LoadStatus;
  onRetry: () => void;
  loading?: ReactNode;
  children: ReactNode | (() => ReactNode);
}) {
  if (status.state === "loading") return <>{loading}</>;
  if (status.state === "failed") return <LoadFailure error={status.error} onRetry={onRetry} />;
  return <>{typeof children === "function" ? children() : children}</>;
}

// A load that a screen owns. An answer that a newer run (a retry, changed inputs) has replaced,
// or that lands after the screen has gone, is dropped. `reload` keeps what is shown while it runs
// unless asked to show "loading"; `setValue` puts in a value the screen already holds.
export function useLoad<T>(load: () => Promise<T>, deps: DependencyList) {
  const [status, setStatus] = useState<LoadStatus>(LOADING);
  const [value, setValue] = useState<T | undefined>(undefined);
  const run = useRef(0);
  const current = useCallback(load, deps);

  const reload = useCallback(
    async ({ showLoading = false }: { showLoading?: boolean } = {}) => {
      const mine = ++run.current;
      if (showLoading) setStatus(LOADING);
      try {
        const answer = await current();
        if (mine !== run.current) return;
        setValue(() => answer);
        setStatus(LOADED);
      } catch (error) {
        if (mine !== run.current) return;
        setStatus(failedLoad(error));
      }
    },
    [current],
  );

  useEffect(() => {
    void reload({ showLoading: true });
    return () => {
      run.current += 1;
    };
  }, [reload]);

  const retry = useCallback(() => void reload({ showLoading: true }), [reload]);
  const put = useCallback((next: T) => {
    run.current += 1;
    setValue(() => next);
    setStatus(LOADED);
  }, []);

  return { status, value, reload, retry, setValue: put };
}
