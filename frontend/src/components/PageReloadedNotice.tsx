import { useEffect, useState } from "react";

// The window opens the page again after its web process ended (a crash, an out-of-memory kill),
// with this mark on the address; what was typed in the seconds before went with the process.
const RELOADED_MARK = "reloaded";

// Read once, when the page loads, and taken off the address: a reload by hand afterwards is no
// new loss.
function takeReloadedMark(): boolean {
  const params = new URLSearchParams(window.location.search);
  if (!params.has(RELOADED_MARK)) return false;
  params.delete(RELOADED_MARK);
  const rest = params.toString();
  window.history.replaceState(window.history.state, "", window.location.pathname + (rest ? `?${rest}` : "") + window.location.hash);
  return true;
}

const reloaded = takeReloadedMark();
let seen = false;

// Shown by the first screen the reloaded page opens at (the lock screen, or the dashboard with the
// app lock off), and by no later one.
export default function PageReloadedNotice() {
  const [visible] = useState(() => reloaded && !seen);
  useEffect(() => {
    if (visible) seen = true;
  }, [visible]);
  if (!visible) return null;
  return (
    <div
      role="status"
      data-notice="reloaded"
      className="mb-4 rounded-lg border border-amber-300 bg-amber-50 px-4 py-3 text-sm text-amber-900 dark:border-amber-700 dark:bg-amber-900/40 dark:text-amber-100"
    >
      <p className="font-semibold">The page stopped unexpectedly and was reloaded.</p>
      <p className="mt-1">Changes typed in the last few seconds may be missing.</p>
    </div>
  );
}
