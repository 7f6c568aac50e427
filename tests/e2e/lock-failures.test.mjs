// Locking while the back end cannot write, in headless Chromium against scripts/bridge with another
// connection holding the database's write lock: the Lock button and the inactivity timer (on the
// page clock) bring up the lock screen whatever lock_app answers, the failure is logged, the back
// end's own lock stands, and the timer runs again once the app is unlocked.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import path from "node:path";
import readline from "node:readline";
import { launchBrowser, openPage, screenshot, startBridge } from "./harness.mjs";
import { PASSPHRASE, lockScreen, recordCommands, unlockThroughScreen } from "./security-support.mjs";
import { addEntity, makeTrust } from "./trust-fixture.mjs";

let browser;

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
});

// The sqlite3 shell on the file with BEGIN IMMEDIATE open: every write of the bridge fails with
// "database is locked" until the returned function rolls it back.
async function holdWriteLock(database) {
  const shell = spawn("sqlite3", [database], { stdio: ["pipe", "pipe", "pipe"] });
  let errors = "";
  shell.stderr.on("data", (chunk) => (errors += chunk));
  const exited = new Promise((resolve) => shell.once("exit", resolve));
  const firstLine = new Promise((resolve) => readline.createInterface({ input: shell.stdout }).once("line", resolve));
  shell.stdin.write("BEGIN IMMEDIATE;\nSELECT 'held';\n");
  assert.equal(await firstLine, "held");
  assert.equal(errors, "");
  return async () => {
    shell.stdin.end("ROLLBACK;\n");
    await exited;
  };
}

// Waits until the page has logged `text` `times` times: lock_app answers only after the bridge's
// busy timeout.
async function logged(lines, text, times) {
  const count = () => lines.filter((line) => line === text).length;
  const end = Date.now() + 20_000;
  while (count() < times && Date.now() < end) await new Promise((resolve) => setTimeout(resolve, 100));
  assert.equal(count(), times, `logged: ${JSON.stringify(lines)}`);
}

test("the Lock button and the inactivity timer lock the page while writes fail, and the timer runs again after the unlock", async () => {
  const bridge = await startBridge();
  const database = path.join(bridge.appDir, "keldravine.db");
  let release = null;
  try {
    await bridge.command("set_passphrase", { passphrase: PASSPHRASE });
    await bridge.command("unlock_app", { passphrase: PASSPHRASE });
    const trust = await makeTrust(bridge, { name: "Cedar Trust" });
    await addEntity(bridge, trust.id, "grantor", "Gia Park", { address: "123 Main Street" });
    await bridge.command("lock_app");

    const { context, page, errors } = await openPage(browser, bridge.base, `/trusts/${trust.id}`, { clock: true });
    try {
      const consoleErrors = [];
      page.on("console", (message) => message.type() === "error" && consoleErrors.push(message.text()));
      const sent = recordCommands(page);
      const address = page.getByText("123 Main Street");
      const unlockAndReveal = async () => {
        await unlockThroughScreen(page);
        await page.locator('button[data-tab="Grantors"]').click();
        await page.getByRole("button", { name: "Toggle reveal of Address of Gia Park" }).click();
        await address.waitFor();
      };
      const lockedWhileWritesFail = async (failures) => {
        await lockScreen(page).waitFor();
        assert.equal(await address.count(), 0, "nothing of the pages stays on screen");
        await logged(consoleErrors, "Failed to lock app: database is locked", failures);
        assert.equal(await bridge.command("check_lock_status"), true, "the back end locked itself before its write");
        await release();
        release = null;
      };

      // By the button.
      await unlockAndReveal();
      release = await holdWriteLock(database);
      await page.getByRole("button", { name: "Lock App" }).click();
      await lockScreen(page).waitFor();
      await screenshot(page, "e2e-lock-failures-button");
      await lockedWhileWritesFail(1);

      // By the timer, five minutes after the last input.
      await unlockAndReveal();
      release = await holdWriteLock(database);
      await page.clock.runFor(5 * 60_000);
      await lockedWhileWritesFail(2);

      // The next unlock arms the timer again, and with the writes back this lock stores its flag.
      await unlockThroughScreen(page);
      await page.clock.runFor(5 * 60_000);
      await lockScreen(page).waitFor();
      assert.equal(sent.filter((name) => name === "lock_app").length, 3);
      assert.equal(await bridge.command("check_lock_status"), true);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  } finally {
    await release?.();
    await bridge.stop();
  }
});
