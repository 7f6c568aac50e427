// The page benchmarks run against scripts/bridge, which keeps the database key in the desktop's
// secret service once the app lock is off. A benchmark script therefore brings its own: run
// outside one, it starts itself again inside tests/support/with_keyring (a private D-Bus session
// with its own gnome-keyring-daemon, never the user's) and ends with that run's status.

import { spawnSync } from "node:child_process";
import path from "node:path";

export function inPrivateKeyring(root) {
  if (process.env.KELDRAVINE_KEYRING_SESSION) return;
  const run = spawnSync(path.join(root, "tests", "support", "with_keyring"), [process.execPath, ...process.argv.slice(1)], {
    stdio: "inherit",
  });
  if (run.error) throw run.error;
  process.exit(run.status ?? 1);
}
