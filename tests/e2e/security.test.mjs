// The lock, set-up and recovery screens and the inactivity lock in headless Chromium against
// scripts/bridge, every timer on the page clock.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import path from "node:path";
import { launchBrowser, openPage, screenshot, sourceDir, startBridge } from "./harness.mjs";
import { PASSPHRASE, lockScreen, recordCommands, setUpThroughScreen, startLoggedBridge, unlockThroughScreen } from "./security-support.mjs";

const { default: AxeBuilder } = createRequire(path.join(sourceDir, "frontend", "package.json"))("@axe-core/playwright");

let browser;

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
});

async function withPage(bridge, run, options = {}) {
  const opened = await openPage(browser, bridge.base, "/", { clock: true, ...options });
  try {
    await run(opened);
    assert.deepEqual(opened.errors, []);
  } finally {
    await opened.context.close();
  }
}

async function seriousViolations(page) {
  const { violations } = await new AxeBuilder({ page }).analyze();
  return violations.filter((v) => v.impact === "serious" || v.impact === "critical").map((v) => `${v.id}: ${v.help}`);
}

// The text once it matches: a countdown may be between two renders when first read.
async function textMatching(locator, pattern) {
  const end = Date.now() + 5000;
  let text;
  do {
    text = await locator.textContent();
    if (pattern.test(text)) return text;
    await new Promise((resolve) => setTimeout(resolve, 50));
  } while (Date.now() < end);
  assert.match(text, pattern);
}

const clipboard = (page) => page.evaluate(() => navigator.clipboard.readText());

test("set-up: the rules fail in order, the codes are shown and copied, and each way out of the modal leads to the lock screen", async () => {
  for (const way of ["Escape", "backdrop", "Close"]) {
    const bridge = await startBridge();
    try {
      await withPage(bridge, async ({ page, context }) => {
        await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: bridge.base });
        const setup = page.locator('[data-screen="setup"]');
        await setup.waitFor();
        if (way === "Escape") {
          const passphrase = page.getByLabel("Passphrase", { exact: true });
          const confirmation = page.getByLabel("Confirm Passphrase");
          const submit = page.getByRole("button", { name: "Set Passphrase" });
          assert.equal(await passphrase.evaluate((field) => field === document.activeElement), true);
          assert.equal(await submit.isDisabled(), true);
          const strength = setup.locator("[data-strength]");
          assert.equal(await strength.count(), 0);
          const cases = [
            ["short1!", "short1!", "Passphrase must be at least 8 characters", "Medium"],
            ["abcdefgh", "abcdefgh", "Passphrase must include at least one number", "Weak"],
            ["abcdefg1", "abcdefg1", "Passphrase must include at least one symbol (!@#$%^&*...)", "Medium"],
            ["abcdefg1!", "abcdefg1?", "Passphrases do not match", "Medium"],
          ];
          for (const [typed, confirmed, message, level] of cases) {
            await passphrase.fill(typed);
            await confirmation.fill(confirmed);
            assert.equal(await strength.getAttribute("data-strength"), level);
            await submit.click();
            assert.equal(await setup.getByRole("alert").textContent(), message);
          }
          assert.deepEqual(
            await setup.locator("li[data-met]").evaluateAll((items) => items.map((item) => item.dataset.met)),
            ["true", "true", "true", "false"],
          );
          assert.equal((await bridge.command("get_lock_state")).has_passphrase, false, "no rule failure reaches the back end");
          await passphrase.fill("Abcdefghij1!");
          assert.equal(await strength.getAttribute("data-strength"), "Strong");
          await screenshot(page, "e2e-security-setup");
          await page.setViewportSize({ width: 800, height: 600 });
          await screenshot(page, "e2e-security-setup-800");
          await page.setViewportSize({ width: 1200, height: 800 });
          assert.deepEqual(await seriousViolations(page), []);
        }

        const { modal, codes } = await setUpThroughScreen(page);
        assert.equal(await bridge.command("verify_recovery_code", { code: codes[0] }), true);
        if (way === "Escape") {
          await screenshot(page, "e2e-security-codes");
          await page.setViewportSize({ width: 800, height: 600 });
          await screenshot(page, "e2e-security-codes-800");
          await page.setViewportSize({ width: 1200, height: 800 });
          assert.deepEqual(await seriousViolations(page), []);
          // One code: its copy icon turns into a check mark for 2 s.
          const copyThird = modal.getByRole("button", { name: `Copy code ${codes[2]}` });
          await copyThird.click();
          assert.equal(await clipboard(page), codes[2]);
          assert.equal(await copyThird.locator("svg.text-green-600").count(), 1);
          // The page clock also runs on by itself, so the checks keep clear of the 2 s mark.
          await page.clock.runFor(1500);
          assert.equal(await copyThird.locator("svg.text-green-600").count(), 1);
          await page.clock.runFor(600);
          assert.equal(await copyThird.locator("svg.text-green-600").count(), 0);
          // All codes, one per line; both buttons read "Copied!" on the first for 3 s and stay open.
          for (const name of ["Copy All Codes", "Copy & I'll Store Them Safely"]) {
            await page.evaluate(() => navigator.clipboard.writeText(""));
            await modal.getByRole("button", { name, exact: true }).click();
            assert.equal(await clipboard(page), codes.join("\n"));
            await modal.getByRole("button", { name: "Copied!" }).waitFor();
            await page.clock.runFor(3100);
            await modal.getByRole("button", { name: "Copy All Codes" }).waitFor();
          }
          // A click inside the card leaves it open.
          await modal.getByText("Each code can only be used once.").click();
          assert.equal(await modal.isVisible(), true);
          await page.keyboard.press("Escape");
        } else if (way === "backdrop") {
          await page.mouse.click(5, 5);
        } else {
          await modal.getByRole("button", { name: "Close" }).click();
        }
        await lockScreen(page).waitFor();
        assert.equal(await modal.count(), 0);
        assert.deepEqual(await bridge.command("get_lock_state"), { has_passphrase: true, is_locked: true, lockout_until: null });
      });
    } finally {
      await bridge.stop();
    }
  }
});

test("lock screen: unlock, then three wrong passphrases lock out for 5:00; the lockout survives a reload and runs out with no call", async () => {
  const bridge = await startBridge();
  try {
    await bridge.command("set_passphrase", { passphrase: PASSPHRASE });
    await withPage(bridge, async ({ page }) => {
      const lock = lockScreen(page);
      const field = page.getByLabel("Passphrase", { exact: true });
      await lock.waitFor();
      assert.equal(await lock.getByRole("heading").textContent(), "Keldravine Locked");
      assert.equal(await field.evaluate((element) => element === document.activeElement), true);
      assert.equal(await page.getByRole("button", { name: "Unlock" }).isDisabled(), true);
      await screenshot(page, "e2e-security-lock");
      assert.deepEqual(await seriousViolations(page), []);

      await unlockThroughScreen(page);
      await page.getByRole("button", { name: "Lock App" }).click();
      await lock.waitFor();

      const messages = [];
      for (let attempt = 0; attempt < 3; attempt += 1) {
        await field.fill("wrong-horse-9");
        await page.getByRole("button", { name: "Unlock" }).click();
        const alert = lock.getByRole("alert");
        await alert.waitFor();
        messages.push(await alert.textContent());
        await lock.locator("button[type=submit]:not(:has-text('Unlocking...'))").waitFor();
        assert.equal(await field.inputValue(), "", "the field is emptied after a refusal");
        if (attempt < 2) await field.focus();
      }
      assert.deepEqual(messages.slice(0, 2), [
        "Incorrect passphrase. 2 attempts remaining.",
        "Incorrect passphrase. 1 attempt remaining.",
      ]);
      assert.match(messages[2], /^Too many failed attempts\. Try again in (5:00|4:59)$/);
      const panel = lock.getByRole("timer", { name: "Lockout" });
      assert.match(await panel.locator("[data-countdown]").textContent(), /^(5:00|4:59)$/);
      assert.equal(await field.isDisabled(), true);
      const submit = lock.locator("button[type=submit]");
      assert.match(await submit.textContent(), /^(5:00|4:59) remaining$/);
      assert.equal(await submit.isDisabled(), true);
      await page.clock.runFor(61_000);
      await textMatching(panel.locator("[data-countdown]"), /^(3:59|3:58)$/);
      await screenshot(page, "e2e-security-lockout");
      // "Forgot passphrase?" stays usable during a lockout.
      assert.equal(await lock.getByRole("button", { name: "Forgot passphrase?" }).isEnabled(), true);
    });

    // A new page on the same back end: the stored lockout end is loaded and counted down.
    await withPage(bridge, async ({ page }) => {
      // The first load has asked for the lock state once the lock screen shows.
      await lockScreen(page).waitFor();
      const sent = recordCommands(page);
      await page.reload();
      const lock = lockScreen(page);
      const countdown = lock.getByRole("timer", { name: "Lockout" }).locator("[data-countdown]");
      await countdown.waitFor();
      assert.match(await countdown.textContent(), /^(5:00|4:5\d)$/);
      assert.equal(await page.getByLabel("Passphrase", { exact: true }).isDisabled(), true);
      await page.clock.runFor(150_000);
      assert.match(await countdown.textContent(), /^(2:30|2:2\d)$/);
      await page.clock.runFor(151_000);
      await page.getByLabel("Passphrase", { exact: true }).waitFor({ state: "visible" });
      assert.equal(await lock.getByRole("timer").count(), 0);
      assert.equal(await page.getByLabel("Passphrase", { exact: true }).isEnabled(), true);
      assert.deepEqual(sent, ["get_lock_state", "get_app_lock_enabled", "get_inactivity_timeout"]);
    });
  } finally {
    await bridge.stop();
  }
});

test("recovery with a code from the modal: typed lower case with spaces, formatted, then the new passphrase unlocks", async () => {
  const bridge = await startBridge();
  try {
    await withPage(bridge, async ({ page }) => {
      const { modal, codes } = await setUpThroughScreen(page);
      await modal.getByRole("button", { name: "Close" }).click();
      await lockScreen(page).getByRole("button", { name: "Forgot passphrase?" }).click();

      const recovery = page.locator('[data-screen="recovery"]');
      await recovery.getByRole("heading", { name: "Recover Access" }).waitFor();
      const field = page.getByLabel("Recovery Code");
      const verify = page.getByRole("button", { name: "Verify Code" });
      assert.equal(await field.evaluate((element) => element === document.activeElement), true);

      // A code that is not one of ours.
      await field.pressSequentially("2222 2222 2222");
      assert.equal(await field.inputValue(), "2222-2222-2222");
      await verify.click();
      assert.equal(await recovery.getByRole("alert").textContent(), "Invalid or already used recovery code");

      const code = codes[5];
      const typed = code.toLowerCase().replace(/-/g, " ");
      await field.fill("");
      await field.pressSequentially(typed.slice(0, 13));
      assert.equal(await field.inputValue(), code.slice(0, 13));
      assert.equal(await verify.isDisabled(), true, "11 symbols keep Verify Code disabled");
      await field.pressSequentially(typed.slice(13));
      assert.equal(await field.inputValue(), code);
      await field.press("x");
      assert.equal(await field.inputValue(), code, "a thirteenth symbol is dropped");
      await screenshot(page, "e2e-security-recovery");
      assert.deepEqual(await seriousViolations(page), []);
      await verify.click();

      await recovery.getByRole("heading", { name: "Create New Passphrase" }).waitFor();
      await page.getByLabel("New Passphrase", { exact: true }).fill("new-horse-22");
      await page.getByLabel("Confirm New Passphrase").fill("new-horse-23");
      await page.getByRole("button", { name: "Reset Passphrase" }).click();
      assert.equal(await recovery.getByRole("alert").textContent(), "Passphrases do not match");
      assert.equal(await bridge.command("verify_recovery_code", { code }), true, "a refused passphrase leaves the code unused");
      await page.getByLabel("Confirm New Passphrase").fill("new-horse-22");
      await page.getByRole("button", { name: "Reset Passphrase" }).click();

      await recovery.getByRole("heading", { name: "Recovery Successful" }).waitFor();
      assert.equal(
        await recovery.locator("[data-outcome]").textContent(),
        "Your passphrase has been reset. You are now unlocked.",
      );
      await screenshot(page, "e2e-security-recovered");
      await page.getByRole("button", { name: "Continue" }).click();
      await page.getByRole("navigation", { name: "Main" }).waitFor();
      assert.equal(await bridge.command("verify_recovery_code", { code }), false, "the code is used up");

      await page.getByRole("button", { name: "Lock App" }).click();
      await unlockThroughScreen(page, "new-horse-22");
    });
  } finally {
    await bridge.stop();
  }
});

test("a reset during a lockout does not claim to unlock, and the lock screen shows the countdown again", async () => {
  const bridge = await startBridge();
  try {
    await bridge.command("set_passphrase", { passphrase: PASSPHRASE });
    const [code] = await bridge.command("get_recovery_codes");
    await bridge.command("get_lock_state");
    for (let i = 0; i < 3; i += 1) await bridge.command("unlock_app", { passphrase: "wrong-horse-9" });
    await withPage(bridge, async ({ page }) => {
      const lock = lockScreen(page);
      await lock.getByRole("timer", { name: "Lockout" }).waitFor();
      await lock.getByRole("button", { name: "Forgot passphrase?" }).click();
      await page.getByLabel("Recovery Code").pressSequentially(code);
      await page.getByRole("button", { name: "Verify Code" }).click();
      await page.getByLabel("New Passphrase", { exact: true }).fill("new-horse-22");
      await page.getByLabel("Confirm New Passphrase").fill("new-horse-22");
      await page.getByRole("button", { name: "Reset Passphrase" }).click();
      const outcome = page.locator('[data-screen="recovery"] [data-outcome]');
      await outcome.waitFor();
      assert.equal(await outcome.getAttribute("data-outcome"), "lockedOut");
      assert.doesNotMatch(await outcome.textContent(), /You are now unlocked/);
      assert.match(await outcome.textContent(), /^Your passphrase has been reset\..*once the lockout ends\.$/);
      await page.getByRole("button", { name: "Continue" }).click();
      await lock.getByRole("timer", { name: "Lockout" }).waitFor();
    });
  } finally {
    await bridge.stop();
  }
});

test("the inactivity lock fires after the timeout, input restarts it, and it is off while locked", async () => {
  const bridge = await startBridge();
  try {
    await bridge.command("set_passphrase", { passphrase: PASSPHRASE });
    await withPage(bridge, async ({ page }) => {
      const sent = recordCommands(page);
      await lockScreen(page).waitFor();
      // Locked: no timer runs.
      await page.clock.runFor(10 * 60_000);
      assert.equal(sent.includes("lock_app"), false);
      await unlockThroughScreen(page);
      await page.clock.runFor(4 * 60_000 + 50_000);
      for (const input of [() => page.mouse.move(300, 300), () => page.keyboard.press("Shift"), () => page.mouse.down()]) {
        await input();
        await page.clock.runFor(4 * 60_000 + 50_000);
        assert.equal(sent.includes("lock_app"), false, "input restarts the full five minutes");
      }
      // A release is not input of its own: five minutes after the press the app locks.
      await page.mouse.up();
      await page.clock.runFor(20_000);
      await lockScreen(page).waitFor();
      assert.equal(sent.filter((name) => name === "lock_app").length, 1);
      assert.deepEqual(await bridge.command("verify_recovery_code", { code: "x" }), false);
    });
  } finally {
    await bridge.stop();
  }
});

test("nothing typed into a passphrase field reaches the console, local storage or the back end's log", async () => {
  const bridge = await startLoggedBridge();
  // No symbol in the marker, so that with a letter beyond ASCII the back end refuses it.
  const marker = "Zq7marker";
  try {
    await withPage(bridge, async ({ page }) => {
      const consoleText = [];
      page.on("console", (message) => consoleText.push(message.text()));
      // The set-up: a rule failure first, then the passphrase itself.
      await page.locator('[data-screen="setup"]').waitFor();
      await page.getByLabel("Passphrase", { exact: true }).fill(`${marker}!a`);
      await page.getByLabel("Confirm Passphrase").fill(`${marker}!b`);
      await page.getByRole("button", { name: "Set Passphrase" }).click();
      const { modal, codes } = await setUpThroughScreen(page, `${marker}!1`);
      await modal.getByRole("button", { name: "Close" }).click();
      // Wrong and right unlocks, a recovery with a refused and an accepted passphrase.
      for (const typed of [`${marker}!2`, `${marker}!3`]) {
        await page.getByLabel("Passphrase", { exact: true }).fill(typed);
        await page.getByRole("button", { name: "Unlock" }).click();
        await lockScreen(page).getByRole("alert").waitFor();
      }
      await page.getByRole("button", { name: "Forgot passphrase?" }).click();
      await page.getByLabel("Recovery Code").fill(codes[0]);
      await page.getByRole("button", { name: "Verify Code" }).click();
      await page.getByLabel("New Passphrase", { exact: true }).fill(`${marker}é`);
      await page.getByLabel("Confirm New Passphrase").fill(`${marker}é`);
      await page.getByRole("button", { name: "Reset Passphrase" }).click();
      await page.getByText("Passphrase must include at least one symbol (!@#$%^&*...)").waitFor();
      await page.getByLabel("New Passphrase", { exact: true }).fill(`${marker}!4`);
      await page.getByLabel("Confirm New Passphrase").fill(`${marker}!4`);
      await page.getByRole("button", { name: "Reset Passphrase" }).click();
      await page.getByRole("button", { name: "Continue" }).click();
      // The settings page's change form, refused and accepted.
      await page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: "Settings" }).click();
      await page.getByRole("button", { name: "Change Passphrase" }).click();
      for (const [current, answer] of [[`${marker}!5`, "Current passphrase is incorrect"], [`${marker}!4`, "Passphrase changed successfully"]]) {
        await page.getByLabel("Current Passphrase").fill(current);
        await page.getByLabel("New Passphrase", { exact: true }).fill(`${marker}!6`);
        await page.getByLabel("Confirm New Passphrase").fill(`${marker}!6`);
        await page.getByRole("button", { name: "Update Passphrase" }).click();
        await page.getByText(answer).waitFor();
      }
      const storage = await page.evaluate(() => JSON.stringify({ ...localStorage, ...sessionStorage }));
      assert.equal(storage.includes(marker), false, storage);
      const logged = consoleText.filter((text) => text.includes(marker));
      assert.deepEqual(logged, []);
      const cookies = await page.context().cookies();
      assert.equal(JSON.stringify(cookies).includes(marker), false);
    });
    assert.match(bridge.log(), /Failed unlock attempt/, "the log admitted the lock commands' records");
    assert.equal(bridge.log().includes(marker), false, bridge.log());
  } finally {
    await bridge.stop();
  }
});
