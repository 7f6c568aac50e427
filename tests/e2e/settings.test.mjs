// The settings page in headless Chromium against scripts/bridge, on the page clock: its switches
// and timeout, the passphrase change, the backup export and import through the dialogs the test
// answers, the decrypted export, the audit log and the About link.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import fs from "node:fs";
import path from "node:path";
import { answerDialogs, dialogCalls, launchBrowser, openPage, screenshot, sourceDir, startBridge } from "./harness.mjs";
import { PASSPHRASE, lockScreen, recordCommands, unlockThroughScreen } from "./security-support.mjs";

const { default: AxeBuilder } = createRequire(path.join(sourceDir, "frontend", "package.json"))("@axe-core/playwright");
const JSON_FILTERS = [{ name: "JSON Files", extensions: ["json"] }];

let bridge;
let browser;
let passphrase = PASSPHRASE;

before(async () => {
  bridge = await startBridge();
  browser = await launchBrowser();
  await bridge.command("set_passphrase", { passphrase });
  await bridge.command("get_lock_state");
  await bridge.command("create_trust", { name: "Harbour Family Trust", trustType: "living", state: "CA" });
});

after(async () => {
  await browser?.close();
  await bridge?.stop();
});

// The settings page, reached as a user does: unlock, then the sidebar.
async function openSettings(options = {}) {
  const opened = await openPage(browser, bridge.base, "/", { clock: true, ...options });
  await unlockThroughScreen(opened.page, passphrase);
  await opened.page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: "Settings" }).click();
  await opened.page.locator("header h1", { hasText: "Settings" }).waitFor();
  return opened;
}

async function withSettings(run, options) {
  const opened = await openSettings(options);
  try {
    await run(opened);
    assert.deepEqual(opened.errors, []);
  } finally {
    await opened.context.close();
  }
}

// Polls until the probe answers what is expected: a command's answer settles after the click.
async function until(probe, expected) {
  const end = Date.now() + 5000;
  let value;
  do {
    value = await probe();
    if (JSON.stringify(value) === JSON.stringify(expected)) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  } while (Date.now() < end);
  assert.deepEqual(value, expected);
}

const todayOnPage = (page) => page.evaluate(() => new Date().toISOString().slice(0, 10));
const banner = (page, name) => page.locator(`[data-banner="${name}"]`);

test("the cards in light and dark, auto-save kept in local storage, and the About link for the desktop's browser", async () => {
  await withSettings(async ({ page }) => {
    const headings = await page.locator("main section h2").allTextContents();
    assert.deepEqual(headings, ["App Preferences", "Security", "Data Management", "Audit Log", "About Keldravine"]);

    const autoSave = page.getByRole("switch", { name: "Auto-save" });
    assert.equal(await autoSave.getAttribute("aria-checked"), "true");
    assert.equal(await page.evaluate(() => localStorage.getItem("keldravine-settings")), null);
    await autoSave.click();
    await until(() => autoSave.getAttribute("aria-checked"), "false");
    assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem("keldravine-settings"))), {
      state: { autoSave: false },
      version: 0,
    });

    const link = page.getByRole("link", { name: /keldravine/i });
    assert.equal(await link.getAttribute("target"), "_blank");
    assert.match(await link.getAttribute("href"), /^https:\/\/[a-z0-9.-]+\/?$/);
    assert.deepEqual((await link.getAttribute("rel")).split(" ").sort(), ["noopener", "noreferrer"]);

    const { violations } = await new AxeBuilder({ page }).analyze();
    assert.deepEqual(violations.filter((v) => ["serious", "critical"].includes(v.impact)).map((v) => v.id), []);
    await screenshot(page, "e2e-settings-light");
    await page.getByRole("button", { name: "Switch to Dark Mode" }).click();
    const dark = await new AxeBuilder({ page }).analyze();
    assert.deepEqual(dark.violations.filter((v) => ["serious", "critical"].includes(v.impact)).map((v) => v.id), []);
    await screenshot(page, "e2e-settings-dark");

    // After a reload (and the unlock it asks for) the stored value is read back.
    await page.reload();
    await unlockThroughScreen(page, passphrase);
    assert.equal(await page.getByRole("switch", { name: "Auto-save" }).getAttribute("aria-checked"), "false");
    await page.getByRole("switch", { name: "Auto-save" }).click();
    await page.setViewportSize({ width: 800, height: 600 });
    await screenshot(page, "e2e-settings-800");
  });
});

test("timeout: Disabled is kept after a reload and no timer runs; the app lock off stops the timer, on again restarts it", async () => {
  await withSettings(async ({ page }) => {
    const select = page.getByLabel("Auto-lock Timeout");
    assert.equal(await select.inputValue(), "5");
    assert.deepEqual(await select.locator("option").allTextContents(), ["Disabled", "5 minutes", "10 minutes", "15 minutes"]);
    await select.selectOption({ label: "Disabled" });
    await until(() => bridge.command("get_inactivity_timeout"), 0);
  });

  await withSettings(async ({ page }) => {
    const sent = recordCommands(page);
    const select = page.getByLabel("Auto-lock Timeout");
    assert.equal(await select.inputValue(), "0");
    await page.clock.runFor(30 * 60_000);
    assert.equal(sent.includes("lock_app"), false);
    assert.equal(await lockScreen(page).count(), 0);

    await select.selectOption("5");
    await until(() => bridge.command("get_inactivity_timeout"), 5);
    const appLock = page.getByRole("switch", { name: "App Lock" });
    await appLock.click();
    await until(() => appLock.getAttribute("aria-checked"), "false");
    assert.equal(await bridge.command("get_app_lock_enabled"), false);
    assert.equal(await select.isDisabled(), true);
    assert.equal(await select.inputValue(), "5", "the value is kept while greyed out");
    await page.clock.runFor(10 * 60_000);
    assert.equal(sent.includes("lock_app"), false);

    await appLock.click();
    await until(() => appLock.getAttribute("aria-checked"), "true");
    assert.equal(await bridge.command("get_app_lock_enabled"), true);
    assert.equal(await select.isEnabled(), true);
    await page.clock.runFor(4 * 60_000 + 50_000);
    assert.equal(sent.includes("lock_app"), false);
    await page.clock.runFor(20_000);
    await lockScreen(page).waitFor();
  });
});

test("a change refused because the back end is locked brings the lock screen; the switch stays", async () => {
  await withSettings(async ({ page }) => {
    // Locked behind the page's back: the back end refuses to turn the lock off, in words that
    // say it is locked, so the page locks too.
    await bridge.command("lock_app");
    await page.getByRole("switch", { name: "App Lock" }).click();
    await lockScreen(page).waitFor();
    assert.equal(await bridge.command("get_app_lock_enabled"), true);
    await unlockThroughScreen(page, passphrase);
    assert.equal(await page.locator("header h1").textContent(), "Settings");
    assert.equal(await page.getByRole("switch", { name: "App Lock" }).getAttribute("aria-checked"), "true");
  });
});

test("passphrase change: the error table keeps the fields, a success empties them and hides the form after 2 s", async () => {
  await withSettings(async ({ page }) => {
    await page.getByRole("button", { name: "Change Passphrase" }).click();
    const form = page.getByRole("form", { name: "Change Passphrase" });
    const fields = [
      page.getByLabel("Current Passphrase"),
      page.getByLabel("New Passphrase", { exact: true }),
      page.getByLabel("Confirm New Passphrase"),
    ];
    const update = page.getByRole("button", { name: "Update Passphrase" });
    assert.equal(await update.isDisabled(), true);

    const cases = [
      [passphrase, "short", "other", "New passphrases do not match"],
      [passphrase, "abcdefg12", "abcdefg12", "New passphrase must be at least 8 characters with a number and symbol"],
      ["wrong-horse-9", "new-horse-22", "new-horse-22", "Current passphrase is incorrect"],
      // Passes the page's symbol rule, refused by the back end's.
      [passphrase, "abcdéfg12", "abcdéfg12", "Passphrase must include at least one symbol (!@#$%^&*...)"],
    ];
    for (const values of cases) {
      for (const [index, field] of fields.entries()) await field.fill(values[index]);
      await update.click();
      await form.getByRole("alert").filter({ hasText: values[3] }).waitFor();
      assert.equal(await form.getByRole("alert").textContent(), values[3]);
      assert.deepEqual(await Promise.all(fields.map((field) => field.inputValue())), values.slice(0, 3));
    }
    assert.equal((await bridge.command("unlock_app", { passphrase })).success, true, "nothing changed");

    for (const [index, field] of fields.entries()) await field.fill([passphrase, "new-horse-22", "new-horse-22"][index]);
    await update.click();
    await form.getByText("Passphrase changed successfully").waitFor();
    assert.equal(await form.getByRole("alert").count(), 0);
    assert.deepEqual(await Promise.all(fields.map((field) => field.inputValue())), ["", "", ""]);
    // The page clock also runs on by itself, so the checks keep clear of the 2 s mark.
    await page.clock.runFor(1500);
    assert.equal(await form.count(), 1);
    await page.clock.runFor(600);
    await page.getByRole("button", { name: "Change Passphrase" }).waitFor();
    assert.equal(await form.count(), 0);
    passphrase = "new-horse-22";
    assert.equal((await bridge.command("unlock_app", { passphrase })).success, true);

    // Cancel hides the form and forgets what was typed.
    await page.getByRole("button", { name: "Change Passphrase" }).click();
    await fields[0].fill("typed");
    await page.getByRole("button", { name: "Cancel" }).click();
    await page.getByRole("button", { name: "Change Passphrase" }).click();
    assert.equal(await fields[0].inputValue(), "");
  });
});

test("backup export and import through the dialogs: files written and read, counts and errors shown, failures in red", async () => {
  const folder = fs.mkdtempSync(path.join(bridge.dataDir, "backups-"));
  const file = path.join(folder, "backup.json");
  await withSettings(async ({ page }) => {
    const today = await todayOnPage(page);
    const exportButton = page.getByRole("button", { name: "Export Data (JSON)" });

    await answerDialogs(page, file);
    await exportButton.click();
    await banner(page, "export").getByText("Backup saved successfully!").waitFor();
    assert.equal(await banner(page, "export").getAttribute("data-failed"), "false");
    assert.match(await banner(page, "export").getAttribute("class"), /bg-green-50/);
    const written = JSON.parse(fs.readFileSync(file, "utf8"));
    assert.deepEqual(written.trusts.map((entry) => entry.trust.name), ["Harbour Family Trust"]);
    assert.deepEqual((await dialogCalls(page)).at(-1), {
      kind: "save",
      options: { title: "Save Backup", defaultPath: `keldravine-backup-${today}.json`, filters: JSON_FILTERS },
    });
    await page.clock.runFor(3100);
    assert.equal(await banner(page, "export").count(), 0);

    // A cancelled dialog changes nothing.
    await answerDialogs(page, null);
    await exportButton.click();
    await page.waitForFunction(() => window.__KELDRAVINE_DIALOG_CALLS__.length === 2);
    assert.equal(await banner(page, "export").count(), 0);

    // A success, then a failure before its timer ran out: the failure stays, in red.
    await answerDialogs(page, path.join(folder, "second.json"), path.join(folder, "missing", "backup.json"));
    await exportButton.click();
    await banner(page, "export").getByText("Backup saved successfully!").waitFor();
    await page.clock.runFor(1000);
    await exportButton.click();
    await banner(page, "export").getByText(/^Export failed: /).waitFor();
    await page.clock.runFor(10_000);
    assert.match(await banner(page, "export").textContent(), /^Export failed: .+/);
    assert.equal(await banner(page, "export").getAttribute("data-failed"), "true");
    assert.match(await banner(page, "export").getAttribute("class"), /bg-red-50/);
    await screenshot(page, "e2e-settings-export-failed");

    // Import of the file just written: one more trust.
    const importButton = page.getByRole("button", { name: "Import Data (JSON)" });
    await answerDialogs(page, file);
    await importButton.click();
    await banner(page, "import").getByText("Imported 1 trust(s) successfully.").waitFor();
    assert.equal(await banner(page, "import").getAttribute("data-failed"), "false");
    assert.match(await banner(page, "import").getAttribute("class"), /bg-blue-50/);
    assert.deepEqual((await dialogCalls(page)).at(-1), {
      kind: "open",
      options: { title: "Select Backup File", filters: JSON_FILTERS, multiple: false },
    });
    assert.equal((await bridge.command("get_trusts")).length, 2);
    await page.clock.runFor(5100);
    assert.equal(await banner(page, "import").count(), 0);

    // Entries the import passes over are named after the count.
    const faulty = path.join(folder, "faulty.json");
    fs.writeFileSync(faulty, JSON.stringify({ ...written, trusts: [...written.trusts, {}, { trust: { name: "No Entities" } }] }));
    await answerDialogs(page, faulty);
    await importButton.click();
    await banner(page, "import").getByText(/Errors:/).waitFor();
    const report = await banner(page, "import").textContent();
    const imported = Number(/^Imported (\d+) trust\(s\) successfully\./.exec(report)?.[1]);
    assert.equal(report, `Imported ${imported} trust(s) successfully. Errors: Missing 'trust' in trust data, Missing entities for trust 'No Entities'`);
    assert.ok(imported >= 1);

    // A file that is not a backup: the command's text after the prefix, in red, kept.
    const broken = path.join(folder, "broken.json");
    fs.writeFileSync(broken, "not json");
    await answerDialogs(page, broken);
    await importButton.click();
    await banner(page, "import").getByText(/^Import failed: Invalid JSON: /).waitFor();
    assert.equal(await banner(page, "import").getAttribute("data-failed"), "true");
    await page.clock.runFor(10_000);
    assert.match(await banner(page, "import").textContent(), /^Import failed: /);
    await screenshot(page, "e2e-settings-banners");
  });
});

test("the decrypted export: its warning closes three ways, it is refused while locked and written while unlocked", async () => {
  const file = path.join(bridge.dataDir, "decrypted.json");
  await withSettings(async ({ page }) => {
    const today = await todayOnPage(page);
    const start = page.getByRole("button", { name: "Export Unencrypted Backup (sensitive data readable)" });
    const dialog = page.getByRole("alertdialog", { name: "Export Unencrypted Backup" });
    await start.click();
    await dialog.getByText("Handle it securely and delete after use.", { exact: false }).click();
    assert.equal(await dialog.isVisible(), true, "a click inside the card leaves it open");
    await screenshot(page, "e2e-settings-unencrypted-warning");
    await page.mouse.click(5, 400);
    assert.equal(await dialog.count(), 0);
    await start.click();
    await dialog.getByRole("button", { name: "Cancel" }).click();
    assert.equal(await dialog.count(), 0);
    assert.deepEqual(await dialogCalls(page), []);

    await answerDialogs(page, file);
    await start.click();
    await dialog.getByRole("button", { name: "Continue Export" }).click();
    const status = page.locator('[data-banner="unencrypted"]');
    await status.getByText("Unencrypted backup saved successfully!").waitFor();
    assert.match(await status.getAttribute("class"), /bg-green-50/);
    assert.ok(fs.statSync(file).size > 0);
    JSON.parse(fs.readFileSync(file, "utf8"));
    assert.deepEqual((await dialogCalls(page)).at(-1), {
      kind: "save",
      options: { title: "Save Unencrypted Backup", defaultPath: `keldravine-unencrypted-backup-${today}.json`, filters: JSON_FILTERS },
    });
    await page.clock.runFor(3100);
    assert.equal(await status.count(), 0);

    // App lock off, then the Lock button: the pages stay but the back end is locked; the export
    // it then refuses, in the words of a locked back end, brings the lock screen.
    await page.getByRole("switch", { name: "App Lock" }).click();
    await page.getByRole("switch", { name: "App Lock", checked: false }).waitFor();
    const locked = page.waitForResponse((response) => response.url().endsWith("/invoke/lock_app"));
    await page.getByRole("button", { name: "Lock App" }).click();
    await locked;
    assert.equal(await lockScreen(page).count(), 0);
    fs.rmSync(file);
    await answerDialogs(page, file);
    await start.click();
    await dialog.getByRole("button", { name: "Continue Export" }).click();
    await lockScreen(page).waitFor();
    assert.equal(fs.existsSync(file), false);
    await unlockThroughScreen(page, passphrase);
    assert.equal(await page.locator("header h1").textContent(), "Settings");

    // Lock again with the app lock off: turning it on while locked brings up the lock screen at once.
    const lockedAgain = page.waitForResponse((response) => response.url().endsWith("/invoke/lock_app"));
    await page.getByRole("button", { name: "Lock App" }).click();
    await lockedAgain;
    await page.getByRole("switch", { name: "App Lock" }).click();
    await lockScreen(page).waitFor();
    await unlockThroughScreen(page, passphrase);
    assert.equal(await page.locator("header h1").textContent(), "Settings");
  });
});

test("audit log: newest first, local time, badge colours, the filter without regard to case, at most 50 rows", async () => {
  for (let i = 0; i < 55; i += 1) await bridge.command("create_trust", { name: `Audit Trust ${i}`, trustType: "living", state: "NY" });
  await withSettings(async ({ page }) => {
    const card = page.getByRole("region", { name: "Audit Log" });
    const rows = card.locator("tbody tr");
    await rows.first().waitFor();
    const entries = await bridge.command("get_audit_logs", { trustId: null, limit: 100 });
    assert.equal(await rows.count(), 50);
    const first = entries[0];
    assert.deepEqual(await rows.first().locator("td").allTextContents(), [
      await page.evaluate((stamp) => new Date(stamp).toLocaleString(), first.timestamp),
      first.action,
      first.details,
    ]);

    const filter = card.getByPlaceholder("Filter logs...");
    await filter.fill("CREATE");
    assert.equal(await rows.count(), 50);
    const actions = await rows.locator("td:nth-child(2) span").allTextContents();
    assert.ok(actions.every((action) => action === "create"));
    assert.match(await rows.first().locator("span").getAttribute("class"), /bg-gray-100 text-gray-800/);

    for (const [action, badge] of [
      ["unlock_success", "bg-green-100 text-green-800"],
      ["unlock_failed", "bg-red-100 text-red-800"],
      ["passphrase_change", "bg-yellow-100 text-yellow-800"],
    ]) {
      const expected = entries.filter((entry) => [entry.action, entry.entity_type, entry.details].some((text) => text.toLowerCase().includes(action)));
      await filter.fill(action.toUpperCase());
      assert.equal(await rows.count(), Math.min(50, expected.length), action);
      if (expected.length > 0) assert.match(await rows.first().locator("span").getAttribute("class"), new RegExp(badge));
    }

    await filter.fill("zzz-nothing");
    await card.getByText("No audit logs found").waitFor();
    await filter.fill("");
    await bridge.command("create_trust", { name: "Latest Trust", trustType: "living", state: "NY" });
    await card.getByRole("button", { name: "Refresh" }).click();
    await card.getByText("Created trust: Latest Trust").waitFor();
    assert.equal(await rows.first().locator("td").nth(2).textContent(), "Created trust: Latest Trust");
    await screenshot(page, "e2e-settings-audit");
  });
});
