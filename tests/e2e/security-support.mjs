// Steps that the security and settings browser tests share: the set-up, the unlock, and a record
// of the commands the page sends.
import assert from "node:assert/strict";

export const PASSPHRASE = "correct-horse-1";

export const lockScreen = (page) => page.locator('[data-screen="lock"]');

// Every command the page sends from now on, by name, in order.
export function recordCommands(page) {
  const names = [];
  page.on("request", (request) => {
    const match = /\/invoke\/([^/?]+)$/.exec(new URL(request.url()).pathname);
    if (match) names.push(decodeURIComponent(match[1]));
  });
  return names;
}

// Sets the passphrase through the set-up screen and answers with the codes the modal shows.
export async function setUpThroughScreen(page, passphrase = PASSPHRASE) {
  await page.locator('[data-screen="setup"]').waitFor();
  await page.getByLabel("Passphrase", { exact: true }).fill(passphrase);
  await page.getByLabel("Confirm Passphrase").fill(passphrase);
  await page.getByRole("button", { name: "Set Passphrase" }).click();
  const modal = page.getByRole("dialog", { name: "Recovery Codes" });
  await modal.waitFor();
  const codes = await modal.getByRole("list", { name: "Recovery codes" }).locator("li span").allTextContents();
  assert.equal(codes.length, 8);
  for (const code of codes) assert.match(code, /^[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}$/);
  return { modal, codes };
}

export async function unlockThroughScreen(page, passphrase = PASSPHRASE) {
  await lockScreen(page).waitFor();
  await page.getByLabel("Passphrase", { exact: true }).fill(passphrase);
  await page.getByRole("button", { name: "Unlock" }).click();
  await page.getByRole("navigation", { name: "Main" }).waitFor();
}

// A bridge like the harness's, with every log record admitted and its standard error kept, so a
// test can read what the back end wrote.
export async function startLoggedBridge() {
  const { spawn } = await import("node:child_process");
  const fs = await import("node:fs");
  const os = await import("node:os");
  const path = await import("node:path");
  const readline = await import("node:readline");
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), "keldravine-e2e-"));
  const child = spawn(path.join(process.env.KELDRAVINE_SOURCE_DIR, "scripts", "bridge"), ["--data-dir", path.join(dataDir, "app"), "--port", "0"], {
    stdio: ["ignore", "pipe", "pipe"],
    env: { ...process.env, KELDRAVINE_LOG: "trace" },
  });
  let log = "";
  child.stderr.on("data", (chunk) => (log += chunk));
  const first = await new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).once("line", resolve);
    child.once("exit", (code) => reject(new Error(`the bridge exited with ${code}`)));
  });
  const match = /^listening on (http:\/\/127\.0\.0\.1:\d+)$/.exec(first);
  assert.ok(match, `first line: ${first}`);
  const exited = new Promise((resolve) => child.once("exit", resolve));
  return {
    base: match[1],
    log: () => log,
    async stop() {
      if (child.exitCode === null) {
        child.kill();
        await exited;
      }
      fs.rmSync(dataDir, { recursive: true, force: true });
    },
  };
}
