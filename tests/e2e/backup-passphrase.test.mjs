// The Settings page's import of a backup made in another installation, under another passphrase:
// it asks for the backup's passphrase in a masked field (Enter goes on, Cancel leaves), says when
// the passphrase is wrong, and reports as for any import. A long report scrolls in its box.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { answerDialogs, launchBrowser, openPage, screenshot, startBridge } from "./harness.mjs";
import { PASSPHRASE, unlockThroughScreen } from "./security-support.mjs";

const OTHER_PASSPHRASE = "other-horse-2!";

let bridge;
let other;
let browser;
let backup;

before(async () => {
  [bridge, other] = await Promise.all([startBridge(), startBridge()]);
  browser = await launchBrowser();
  await bridge.command("set_passphrase", { passphrase: PASSPHRASE });
  await bridge.command("get_lock_state");

  // The backup of another installation, with a personal value and a tax id.
  await other.command("set_passphrase", { passphrase: OTHER_PASSPHRASE });
  await other.command("get_lock_state");
  await other.command("unlock_app", { passphrase: OTHER_PASSPHRASE });
  const trust = await other.command("create_trust", { name: "Moved Family Trust", trustType: "living", state: "CA" });
  await other.command("create_entity", {
    entityType: "beneficiary",
    trustId: trust.id,
    name: "Ada Moved",
    data: { email: "ada@example.com" },
  });
  await other.command("set_trust_tax_id", { trustId: trust.id, taxId: "12-3456789" });
  backup = path.join(other.dataDir, "moved.json");
  await other.command("export_full_backup", { outputPath: backup });
});

after(async () => {
  await browser?.close();
  await Promise.all([bridge?.stop(), other?.stop()]);
});

async function openSettings(dark) {
  const opened = await openPage(browser, bridge.base, "/", { clock: true });
  await unlockThroughScreen(opened.page, PASSPHRASE);
  if (dark) {
    await opened.page.getByRole("button", { name: "Switch to Dark Mode" }).click();
    await opened.page.locator(".dark").first().waitFor();
  }
  await opened.page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: "Settings" }).click();
  await opened.page.locator("header h1", { hasText: "Settings" }).waitFor();
  return opened;
}

const movedTrusts = async () => (await bridge.command("get_trusts")).filter((t) => t.name === "Moved Family Trust");

test("a backup of another installation asks for its passphrase, refuses a wrong one and imports with the right one", async () => {
  const { page, context, errors } = await openSettings(false);
  try {
    const importButton = page.getByRole("button", { name: "Import Data (JSON)" });
    const prompt = page.getByRole("dialog", { name: "Backup Passphrase" });
    const field = prompt.getByLabel("Backup passphrase");

    // Cancel leaves: nothing imported, no report.
    await answerDialogs(page, backup);
    await importButton.click();
    await prompt.waitFor();
    assert.equal(await field.getAttribute("type"), "password");
    assert.equal(await field.evaluate((input) => input === document.activeElement), true);
    await field.fill("typed then left");
    await prompt.getByRole("button", { name: "Cancel" }).click();
    await prompt.waitFor({ state: "detached" });
    assert.equal(await page.locator('[data-banner="import"]').count(), 0);
    assert.deepEqual(await movedTrusts(), []);

    // A wrong passphrase, Enter: asked again, with the refusal, and nothing imported.
    await answerDialogs(page, backup);
    await importButton.click();
    await field.fill(PASSPHRASE);
    await field.press("Enter");
    await prompt.getByRole("alert").getByText("The backup passphrase is incorrect").waitFor();
    assert.equal(await field.inputValue(), "");
    assert.deepEqual(await movedTrusts(), []);
    await screenshot(page, "e2e-settings-backup-passphrase-light");

    // The right one, Enter: the report as for any import, and the values read as typed.
    await field.fill(OTHER_PASSPHRASE);
    await field.press("Enter");
    await page.locator('[data-banner="import"]').getByText("Imported 1 trust(s) successfully.").waitFor();
    assert.equal(await prompt.count(), 0);
    const [moved] = await movedTrusts();
    assert.ok(moved);
    assert.equal(await bridge.command("get_trust_tax_id", { trustId: moved.id }), "12-3456789");
    const entities = await bridge.command("get_entities", { trustId: moved.id });
    assert.equal(entities.beneficiaries[0].email, "ada@example.com");
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("the prompt in dark, and a long report scrolling in its box", async () => {
  const { page, context, errors } = await openSettings(true);
  try {
    const importButton = page.getByRole("button", { name: "Import Data (JSON)" });
    const prompt = page.getByRole("dialog", { name: "Backup Passphrase" });
    await answerDialogs(page, backup);
    await importButton.click();
    await prompt.getByLabel("Backup passphrase").fill("not it, 3");
    await prompt.getByLabel("Backup passphrase").press("Enter");
    await prompt.getByRole("alert").waitFor();
    await screenshot(page, "e2e-settings-backup-passphrase-dark");
    await prompt.getByRole("button", { name: "Cancel" }).click();
    await prompt.waitFor({ state: "detached" });

    const faulty = path.join(bridge.dataDir, "faulty.json");
    fs.writeFileSync(faulty, JSON.stringify({ backup_version: "1.0", trusts: Array.from({ length: 150 }, (_, i) => i) }));
    await answerDialogs(page, faulty);
    await importButton.click();
    const report = page.locator('[data-banner="import"]');
    await report.getByText(/\.\.\. and 50 more$/).waitFor();
    const box = page.locator('[data-scroll="import"]');
    const { scrolls, height } = await box.evaluate((element) => ({
      scrolls: element.scrollHeight > element.clientHeight && getComputedStyle(element).overflowY === "auto",
      height: element.clientHeight,
    }));
    assert.equal(scrolls, true);
    assert.ok(height <= 192, `${height}`);
    await screenshot(page, "e2e-settings-import-report-dark");
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
