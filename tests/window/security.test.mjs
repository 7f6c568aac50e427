// The security screens in the real window, driven through WebKitWebDriver: the set-up with its
// recovery codes, the lock screen and unlocking, a recovery with one of the codes, and the
// lockout; each screen and the settings page painted to a PNG file.

import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { closeAndWait, commands, eventually, freshEnv, outputDir, startDriven, tempRoot } from "./harness.mjs";

const PASSPHRASE = "correct-horse-1";
const NEW_PASSPHRASE = "new-horse-22";

// A button found by its text and clicked as the pointer would.
async function clickButton(driver, text) {
  const element = await eventually(`the button "${text}"`, async () => {
    const found = await driver.session("POST", "/elements", {
      using: "xpath",
      value: `//button[normalize-space()="${text}"]`,
    });
    return found.length ? Object.values(found[0])[0] : null;
  });
  await driver.session("POST", `/element/${element}/click`, {});
}

const shot = (driver, name) => driver.screenshot(path.join(outputDir, `window-security-${name}.png`));

test("set-up, codes, lock, unlock, recovery and lockout in the window", async () => {
  const root = tempRoot();
  const env = freshEnv(root);
  const { app, window, driver } = await startDriven(env);
  try {
    await driver.waitFor('[data-screen="setup"]');
    await driver.type("#setup-passphrase", "short1!");
    await driver.type("#setup-confirmation", "short1!");
    await clickButton(driver, "Set Passphrase");
    await eventually("the rule message", async () => (await driver.text('[data-screen="setup"] [role="alert"]')) === "Passphrase must be at least 8 characters");
    for (const field of ["#setup-passphrase", "#setup-confirmation"]) {
      await driver.session("POST", `/element/${await driver.waitFor(field)}/clear`, {});
      await driver.type(field, PASSPHRASE);
    }
    await shot(driver, "setup");
    await clickButton(driver, "Set Passphrase");

    await driver.waitFor('[role="dialog"] [aria-label="Recovery codes"] li');
    const codes = await driver.run(
      `done([...document.querySelectorAll('[aria-label="Recovery codes"] li span')].map((item) => item.textContent));`,
    );
    assert.equal(codes.length, 8);
    for (const code of codes) assert.match(code, /^[A-HJ-NP-Z2-9]{4}(-[A-HJ-NP-Z2-9]{4}){2}$/);
    await clickButton(driver, "Copy All Codes");
    await clickButton(driver, "Copied!");
    await shot(driver, "codes");
    await clickButton(driver, "Close");

    await driver.waitFor('[data-screen="lock"]');
    await shot(driver, "lock");
    await driver.type("#lock-passphrase", `${PASSPHRASE}\uE007`);
    await driver.waitFor('nav[aria-label="Main"]');
    assert.equal(await driver.text("header h1"), "Dashboard");

    await driver.click('nav[aria-label="Main"] li:nth-child(3) button');
    await eventually("the settings page", async () => (await driver.text("header h1")) === "Settings");
    await driver.waitFor('[aria-label="Audit Log"] tbody tr');
    await shot(driver, "settings");

    await driver.click('button[aria-label="Lock App"]');
    await driver.waitFor('[data-screen="lock"]');
    await clickButton(driver, "Forgot passphrase?");
    await driver.waitFor("#recovery-code");
    await driver.type("#recovery-code", codes[3].toLowerCase().replace(/-/g, " "));
    assert.equal(await driver.run(`done(document.querySelector("#recovery-code").value);`), codes[3]);
    await shot(driver, "recovery");
    await clickButton(driver, "Verify Code");
    await driver.waitFor("#recovery-passphrase");
    await driver.type("#recovery-passphrase", NEW_PASSPHRASE);
    await driver.type("#recovery-confirmation", NEW_PASSPHRASE);
    await clickButton(driver, "Reset Passphrase");
    await driver.waitFor('[data-outcome="unlocked"]');
    await shot(driver, "recovered");
    await clickButton(driver, "Continue");
    await driver.waitFor('nav[aria-label="Main"]');

    await driver.click('button[aria-label="Lock App"]');
    await driver.waitFor('[data-screen="lock"]');
    for (let attempt = 1; attempt <= 3; attempt += 1) {
      await eventually("the field to take input", () => driver.run(`done(!document.querySelector("#lock-passphrase").disabled);`));
      await driver.type("#lock-passphrase", `${PASSPHRASE}\uE007`);
      await eventually(`the answer to attempt ${attempt}`, async () => {
        const message = await driver.text('[data-screen="lock"] [role="alert"]');
        return attempt < 3 ? message === `Incorrect passphrase. ${3 - attempt} attempt${attempt === 2 ? "" : "s"} remaining.` : /^Too many failed attempts/.test(message ?? "");
      });
    }
    await driver.waitFor('[role="timer"][aria-label="Lockout"]');
    assert.match(await driver.text("[data-countdown]"), /^(5:00|4:5\d)$/);
    await shot(driver, "lockout");

    // The old passphrase no longer opens; the new one is what the next unlock will need.
    const state = await driver.run(`
      window.webkit.messageHandlers.keldravine
        .postMessage(JSON.stringify({ kind: "invoke", command: "verify_recovery_code", args: { code: arguments[0] } }))
        .then(done, (error) => done("failed: " + error));`, codes[3]);
    assert.deepEqual(JSON.parse(state), { ok: false });
  } finally {
    await driver.close();
  }
  assert.deepEqual(await closeAndWait(app, window), { code: 0, signal: null });
  for (const name of ["setup", "codes", "lock", "settings", "recovery", "lockout"]) {
    assert.ok(fs.statSync(path.join(outputDir, `window-security-${name}.png`)).size > 0);
  }
  fs.rmSync(root, { recursive: true, force: true });
});

test("three wrong current passphrases in the settings lock the window at once, with the countdown", async () => {
  const root = tempRoot();
  const env = freshEnv(root);
  const { app, window, driver } = await startDriven(env);
  try {
    await driver.waitFor('[data-screen="setup"]');
    await commands(driver, [["set_passphrase", { passphrase: PASSPHRASE }]]);
    await driver.run(`setTimeout(() => location.reload(), 0); done();`);
    await driver.waitFor('[data-screen="lock"]');
    await driver.type("#lock-passphrase", `${PASSPHRASE}\uE007`);
    await driver.waitFor('nav[aria-label="Main"]');
    await driver.click('nav[aria-label="Main"] li:nth-child(3) button');
    await clickButton(driver, "Change Passphrase");
    for (let attempt = 1; attempt <= 3; attempt += 1) {
      for (const [field, value] of [["#current-passphrase", `wrong-horse-${attempt}`], ["#new-passphrase", NEW_PASSPHRASE], ["#confirm-new-passphrase", NEW_PASSPHRASE]]) {
        await driver.session("POST", `/element/${await driver.waitFor(field)}/clear`, {});
        await driver.type(field, value);
      }
      await clickButton(driver, "Update Passphrase");
      if (attempt < 3) {
        await eventually(`the refusal of attempt ${attempt}`, async () =>
          (await driver.text('form[aria-label="Change Passphrase"] [role="alert"]')) === "Current passphrase is incorrect");
      }
    }
    // The third refusal started the back end's lockout: the window is at the lock screen with it.
    await driver.waitFor('[data-screen="lock"] [role="timer"][aria-label="Lockout"]');
    assert.match(await driver.text("[data-countdown]"), /^(5:00|4:5\d)$/);
    assert.equal(await driver.run(`done(document.querySelector("#lock-passphrase").disabled);`), true);
    await shot(driver, "lockout-from-settings");
    const [state] = await commands(driver, [["get_lock_state", {}]]);
    assert.ok(state.lockout_until > Date.now() / 1000, JSON.stringify(state));
  } finally {
    await driver.close();
  }
  assert.deepEqual(await closeAndWait(app, window), { code: 0, signal: null });
  assert.ok(fs.statSync(path.join(outputDir, "window-security-lockout-from-settings.png")).size > 0);
  fs.rmSync(root, { recursive: true, force: true });
});
