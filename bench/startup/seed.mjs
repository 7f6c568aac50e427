// Prepares the data folder that the real window's start-ups copy: set-up done as a user does it on
// the first start (passphrase, recovery codes, the first unlock), then locked, so that every later
// start opens at the lock screen.
//   node bench/startup/seed.mjs BRIDGE DATA_HOME
// BRIDGE is the keldravine-bridge executable; the folder lands in DATA_HOME/com.keldravine.desktop,
// where the window looks for it under XDG_DATA_HOME=DATA_HOME.

import { spawn } from "node:child_process";
import path from "node:path";
import readline from "node:readline";

const [bridgePath, dataHome] = process.argv.slice(2);
if (!bridgePath || !dataHome) {
  console.error("usage: node seed.mjs BRIDGE DATA_HOME");
  process.exit(2);
}
const PASSPHRASE = "startup-bench-1!";

const bridge = spawn(bridgePath, ["--data-dir", path.join(dataHome, "com.keldravine.desktop"), "--port", "0"], {
  stdio: ["ignore", "pipe", "inherit"],
});
const exited = new Promise((resolve) => bridge.once("exit", resolve));
const died = exited.then((code) => {
  throw new Error(`the bridge exited with ${code}`);
});
died.catch(() => {});
try {
  const first = await Promise.race([
    new Promise((resolve) => readline.createInterface({ input: bridge.stdout }).once("line", resolve)),
    died,
  ]);
  const base = /^listening on (http:\/\/127\.0\.0\.1:\d+)$/.exec(first)?.[1];
  if (!base) throw new Error(`the bridge's first line: ${first}`);
  const command = async (name, args = {}) => {
    const response = await fetch(`${base}/invoke/${name}`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(args),
    });
    const envelope = await response.json();
    if ("error" in envelope) throw new Error(`${name}: ${envelope.error}`);
    return envelope.ok;
  };
  await command("set_passphrase", { passphrase: PASSPHRASE });
  await command("get_recovery_codes");
  const unlocked = await command("unlock_app", { passphrase: PASSPHRASE });
  if (!unlocked.success) throw new Error(`unlock_app: ${JSON.stringify(unlocked)}`);
  await command("lock_app");
  const state = await command("get_lock_state");
  if (!state.has_passphrase || !state.is_locked) throw new Error(`lock state: ${JSON.stringify(state)}`);
} catch (error) {
  console.error(`seed: ${error.message}`);
  process.exitCode = 1;
} finally {
  bridge.kill();
  await exited;
}
