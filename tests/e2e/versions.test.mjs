// Grantor versions and transfer wording in headless Chromium against scripts/bridge: a grantor
// edited twice, its versions listed with masks, one restored; the wording generated in the asset
// form, its date filled and saved with the asset; the wording dialog of an asset card.

import { test } from "node:test";
import assert from "node:assert/strict";
import { pageSuite, screenshot } from "./harness.mjs";
import { addEntity, entities, failCommand, makeTrust, recordCalls } from "./trust-fixture.mjs";

const suite = pageSuite();
const { bridge, withPage } = suite;

const tab = (page, title) => page.getByRole("button", { name: new RegExp(`^(\\S+ )?${title}\\s*\\d+ items$`) });
const field = (page, label) => page.getByLabel(label, { exact: true });
const card = (page, name) => page.getByRole("article", { name });
const form = (page) => page.getByRole("form");
const versionsOf = (grantorId) => bridge.command("get_grantor_versions", { grantorId, entityType: "grantor" });

async function saveAndClose(page, button) {
  await form(page).getByRole("button", { name: button, exact: true }).click();
  await form(page).waitFor({ state: "detached" });
}

test("a grantor edited twice: its versions listed masked, one restored with exactly one new version", async () => {
  const trust = await makeTrust(bridge, { name: "Versions Trust" });
  const grantorId = await addEntity(bridge, trust.id, "grantor", "Gia Park", {
    email: "gia@example.com", phone: "(555) 123-4567", address: "12 Main St", zip: "12345", conditions: "None",
  });

  await withPage(`/trusts/${trust.id}`, async (page) => {
    await tab(page, "Grantors").click();
    for (const [name, phone] of [["Gia Park-Lee", "5559990000"], ["Gia Lee", "5558887777"]]) {
      await page.getByRole("article").getByRole("button", { name: "Edit" }).click();
      await field(page, "Name *").fill(name);
      await field(page, "Phone").fill("");
      await field(page, "Phone").pressSequentially(phone);
      await saveAndClose(page, "Update");
    }
    const stored = await versionsOf(grantorId);
    assert.deepEqual(stored.map((v) => v.name), ["Gia Park-Lee", "Gia Park", "Gia Park"].slice(0, stored.length));
    const [current] = (await entities(bridge, trust.id)).grantors;
    assert.deepEqual([current.name, current.phone], ["Gia Lee", "(555) 888-7777"]);

    await card(page, "Gia Lee").getByRole("button", { name: "History" }).click();
    await page.waitForURL(`**/trust/${trust.id}/versions/${grantorId}`);
    const items = page.getByRole("main").getByRole("listitem");
    await items.first().waitFor();
    assert.deepEqual(await items.locator("h3").allTextContents(), stored.map((v) => `Version ${v.version}`));
    const top = items.first();
    const lines = (item) => item.locator("p.flex").allTextContents();
    // Digits are masked to their last four; a value with four digits or fewer is shown whole.
    assert.deepEqual(await lines(top), ["email:gia@example.com👁️", "phone:****0000👁️", "address:12 Main St👁️", "zip:****2345👁️"]);
    await top.getByRole("button", { name: /Toggle reveal of phone/ }).click();
    assert.deepEqual(await lines(top), ["email:gia@example.com👁️", "phone:(555) 999-0000🙈", "address:12 Main St👁️", "zip:****2345👁️"]);
    assert.equal((await lines(items.nth(1)))[1], "phone:****4567👁️");
    assert.equal(await top.getByText("Conditions: None").count(), 1);
    await screenshot(page, "e2e-versions-list");

    // Cancel restores nothing; confirming restores once.
    const calls = await recordCalls(page, "restore_grantor_version");
    const oldest = items.last();
    const oldestVersion = stored[stored.length - 1];
    await oldest.getByRole("button", { name: "Restore" }).click();
    const dialog = page.getByRole("alertdialog", { name: "Restore Version" });
    await dialog.getByText("Restore this version? The current grantor data will be overwritten.").waitFor();
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await oldest.getByRole("button", { name: "Restore" }).click();
    await dialog.getByRole("button", { name: "Restore" }).click();
    await page.waitForFunction((count) => document.querySelectorAll("main li h3").length === count, stored.length + 1);
    assert.deepEqual(calls.map((call) => call.args), [{ versionId: oldestVersion.id }]);

    const after = await versionsOf(grantorId);
    assert.equal(after.length, stored.length + 1);
    assert.equal(after[0].name, "Gia Lee");
    const [restored] = (await entities(bridge, trust.id)).grantors;
    assert.deepEqual([restored.name, restored.phone, restored.email], [oldestVersion.name, oldestVersion.phone, oldestVersion.email]);

    await page.getByRole("link", { name: "Back to Trust" }).click();
    await page.getByRole("heading", { name: "Versions Trust", level: 1 }).waitFor();
  });
});

test("versions: a failing list and a failing restore show the command's text", async () => {
  const trust = await makeTrust(bridge, { name: "Failing Versions Trust" });
  const grantorId = await addEntity(bridge, trust.id, "grantor", "Hal", { email: "hal@example.com" });
  await withPage(`/trust/${trust.id}/versions/${grantorId}`, async (page) => {
    await page.getByRole("button", { name: "Restore" }).first().waitFor();
    const before = await versionsOf(grantorId);
    await failCommand(page, "restore_grantor_version", "Query returned no rows");
    await page.getByRole("button", { name: "Restore" }).first().click();
    await page.getByRole("alertdialog").getByRole("button", { name: "Restore" }).click();
    await page.getByRole("alert").getByText("Query returned no rows").waitFor();
    assert.equal(await page.getByRole("main").getByRole("listitem").count(), before.length);
    assert.deepEqual(await versionsOf(grantorId), before);
  });
  await withPage(`/trust/${trust.id}/versions/no-such-grantor`, async (page) => {
    await page.getByText("No versions yet.").waitFor();
  });
});

test("transfer wording in the asset form: generated, its date filled once, saved in the description", async () => {
  const trust = await makeTrust(bridge, { name: "Oak Trust" });
  await addEntity(bridge, trust.id, "grantor", "G", { email: "g@example.com" });
  await addEntity(bridge, trust.id, "trustee", "T", { email: "t@example.com", role: "primary" });
  // The wording is the back end's; the form shows it as generated and fills in the date once.
  const generated = await bridge.command("generate_transfer_wording", { trustId: trust.id, assetType: "insurance" });
  assert.match(generated, /\{\{EFFECTIVE_DATE\}\}/);
  const expected = (date) => generated.replace("{{EFFECTIVE_DATE}}", date);

  await withPage(`/trusts/${trust.id}`, async (page) => {
    await tab(page, "Assets").click();
    await page.getByRole("button", { name: "+ Add asset" }).click();
    await field(page, "Name *").fill("Life Policy");
    await field(page, "Asset Type *").selectOption("insurance");
    await page.getByRole("button", { name: "+ Generate Transfer Wording" }).click();
    const wording = field(page, "Transfer Wording");
    await wording.waitFor();
    // Today's date stands in the input, but the placeholder stays until the date is changed.
    assert.equal(await wording.inputValue(), expected("{{EFFECTIVE_DATE}}"));
    assert.equal(await field(page, "Effective Date").inputValue(), "2026-05-04");
    await field(page, "Effective Date").fill("2026-03-01");
    assert.equal(await wording.inputValue(), expected("2026-03-01"));
    await field(page, "Effective Date").fill("2026-04-01");
    assert.equal(await wording.inputValue(), expected("2026-03-01"));
    await field(page, "Description / Notes").fill("Policy kept at the bank");
    await screenshot(page, "e2e-versions-wording-form");
    await saveAndClose(page, "Save");

    const [asset] = (await entities(bridge, trust.id)).assets;
    assert.equal(asset.description, `${expected("2026-03-01")}\n\n---\n\nPolicy kept at the bank`);
    assert.equal(asset.asset_type, "insurance");

    await card(page, "Life Policy").getByRole("button", { name: "Edit" }).click();
    assert.equal(await wording.inputValue(), expected("2026-03-01"));
    assert.equal(await field(page, "Effective Date").inputValue(), "2026-03-01");
    await page.getByRole("button", { name: "✕ Clear" }).click();
    assert.equal(await wording.count(), 0);
    await saveAndClose(page, "Update");
    assert.equal((await entities(bridge, trust.id)).assets[0].description, "Policy kept at the bank");

    // A failing request keeps the wording and shows the text in the page error.
    await card(page, "Life Policy").getByRole("button", { name: "Edit" }).click();
    await failCommand(page, "generate_transfer_wording", "poisoned lock: another task failed inside");
    await page.getByRole("button", { name: "+ Generate Transfer Wording" }).click();
    await page.getByRole("alert").getByText("poisoned lock: another task failed inside").waitFor();
    assert.equal(await field(page, "Description / Notes").inputValue(), "Policy kept at the bank");
  }, { clock: true, time: new Date("2026-05-04T22:30:00Z") });
});

test("each asset card opens the transfer wording dialog; copy, its 2-second label and close", async () => {
  const trust = await makeTrust(bridge, { name: "Modal Trust" });
  await addEntity(bridge, trust.id, "grantor", "G", { email: "g@example.com" });
  await addEntity(bridge, trust.id, "trustee", "T", { email: "t@example.com", role: "primary" });
  await addEntity(bridge, trust.id, "asset", "Blue Car", { type: "vehicle" });
  await addEntity(bridge, trust.id, "asset", "Token", { type: "Cryptocurrency" });

  await withPage(`/trusts/${trust.id}`, async (page, context) => {
    await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: bridge.base });
    await tab(page, "Assets").click();
    await card(page, "Blue Car").getByRole("button", { name: "Transfer wording" }).click();
    const dialog = page.getByRole("dialog", { name: "Asset Transfer Wording" });
    await dialog.getByText("Blue Car — Vehicle").waitFor();
    const text = await dialog.getByTestId("transfer-wording-text").textContent();
    assert.equal(text, await bridge.command("generate_transfer_wording", { trustId: trust.id, assetType: "vehicle" }));
    assert.ok(text.includes("Modal Trust") && text.includes("{{EFFECTIVE_DATE}}") && !text.includes("{{TRUST_NAME}}"), text);
    await screenshot(page, "e2e-versions-modal");

    // The page's time stands still from here, so only the test moves it.
    await page.clock.pauseAt(Date.now() + 60_000);
    await dialog.getByRole("button", { name: "Copy to Clipboard" }).click();
    await dialog.getByRole("button", { name: "Copied! ✓" }).waitFor();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), text);
    await page.clock.runFor(1999);
    assert.equal(await dialog.getByRole("button", { name: "Copied! ✓" }).count(), 1);
    await page.clock.runFor(2);
    await dialog.getByRole("button", { name: "Copy to Clipboard" }).waitFor();
    await dialog.getByRole("button", { name: "Close", exact: true }).click();
    await dialog.waitFor({ state: "detached" });
    // From the keyboard: the dialog takes the focus and Escape closes it.
    await card(page, "Blue Car").getByRole("button", { name: "Transfer wording" }).press("Enter");
    await dialog.getByTestId("transfer-wording-text").waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("aria-label")), "Close dialog");
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });

    // A type without a label of its own is shown as stored; a failure replaces the wording.
    await failCommand(page, "generate_transfer_wording", "no such table: templates");
    await card(page, "Token").getByRole("button", { name: "Transfer wording" }).click();
    await dialog.getByText("Token — Cryptocurrency").waitFor();
    await dialog.getByRole("alert").getByText("no such table: templates").waitFor();
    assert.equal(await dialog.getByRole("button", { name: "Copy to Clipboard" }).count(), 0);
    await dialog.getByRole("button", { name: "Close dialog" }).click();
    await dialog.waitFor({ state: "detached" });
  }, { clock: true });
});
