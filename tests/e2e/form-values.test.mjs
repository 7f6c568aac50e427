// The entity form saves what it shows, in headless Chromium against scripts/bridge: an edit left
// by a tab change does not come back as a new entry; unticking every beneficiary of an asset
// stores no links; a changed role stores none of the values the old role had; a vote count no
// record holds is stopped by the form. Each write is read back through the commands.

import { test } from "node:test";
import assert from "node:assert/strict";
import { pageSuite, screenshot } from "./harness.mjs";
import { addEntity, entities, makeTrust, recordCalls } from "./trust-fixture.mjs";

const suite = pageSuite();
const { bridge, withPage } = suite;

const tab = (page, title) => page.getByRole("button", { name: new RegExp(`^(\\S+ )?${title}\\s*\\d+ items$`) });
const field = (page, label) => page.getByLabel(label, { exact: true });
const card = (page, name) => page.getByRole("article", { name });
const form = (page) => page.getByRole("form");

async function update(page) {
  await form(page).getByRole("button", { name: "Update", exact: true }).click();
  await form(page).waitFor({ state: "detached" });
}

test("an edit left by a tab change is over: the next new entry starts empty and Save makes no copy", async () => {
  const trust = await makeTrust(bridge, { name: "Copy Trust" });
  await addEntity(bridge, trust.id, "grantor", "Gia Park", { email: "gia@example.com", phone: "(555) 123-4567", city: "Austin" });
  await withPage(`/trusts/${trust.id}`, async (page) => {
    await tab(page, "Grantors").click();
    await card(page, "Gia Park").getByRole("button", { name: "Edit" }).click();
    assert.equal(await field(page, "Name *").inputValue(), "Gia Park");
    await tab(page, "Trustees").click();
    await tab(page, "Grantors").click();
    await page.getByRole("button", { name: "+ Add grantor" }).click();
    assert.equal(await form(page).getAttribute("aria-label"), "New entry");
    for (const label of ["Name *", "Email", "Phone", "City"]) assert.equal(await field(page, label).inputValue(), "", label);
    assert.equal(await form(page).getByRole("button", { name: "Save", exact: true }).isDisabled(), true);

    // A new entry typed so far is still kept across a tab change, as before.
    await field(page, "Name *").fill("Hal Draft");
    await tab(page, "Trustees").click();
    await tab(page, "Grantors").click();
    await page.getByRole("button", { name: "+ Add grantor" }).click();
    assert.equal(await field(page, "Name *").inputValue(), "Hal Draft");
  });
  assert.deepEqual((await entities(bridge, trust.id)).grantors.map((g) => g.name), ["Gia Park"]);
});

test("unticking every beneficiary of an asset stores no links, and the card says none", async () => {
  const trust = await makeTrust(bridge, { name: "Unticked Trust" });
  const ann = await addEntity(bridge, trust.id, "beneficiary", "Ann", { email: "ann@example.com", is_primary: true });
  const asset = await addEntity(bridge, trust.id, "asset", "Boat", { type: "vehicle", value: 500000 });
  await bridge.command("set_asset_beneficiaries", { assetId: asset, beneficiaryIds: [ann] });
  await withPage(`/trusts/${trust.id}`, async (page) => {
    await tab(page, "Assets").click();
    await card(page, "Boat").getByText("Allocated to: Ann").waitFor();
    await card(page, "Boat").getByRole("button", { name: "Edit" }).click();
    const annTick = page.getByLabel("Ann", { exact: true });
    await page.waitForFunction(() => document.querySelectorAll('fieldset input[type="checkbox"]:checked').length === 1);
    await annTick.uncheck();
    await update(page);
    assert.deepEqual(await bridge.command("get_asset_beneficiaries", { assetId: asset }), []);
    await page.waitForFunction(() => !document.body.innerText.includes("Allocated to:"));
    assert.deepEqual(await card(page, "Boat").locator("p").allTextContents(), ["Value: $5,000.00"]);

    // An edit that leaves the links as they are does not write them.
    await bridge.command("set_asset_beneficiaries", { assetId: asset, beneficiaryIds: [ann] });
    await page.reload();
    await tab(page, "Assets").click();
    const calls = await recordCalls(page, "set_asset_beneficiaries");
    await card(page, "Boat").getByRole("button", { name: "Edit" }).click();
    await page.waitForFunction(() => document.querySelectorAll('fieldset input[type="checkbox"]:checked').length === 1);
    await field(page, "Value ($)").fill("6000");
    await update(page);
    assert.equal(calls.length, 0);
    assert.deepEqual(await bridge.command("get_asset_beneficiaries", { assetId: asset }), [ann]);
  });
});

test("a changed role stores none of the old role's values; the other hidden fields stay", async () => {
  const trust = await makeTrust(bridge, { name: "Roles Trust" });
  const pam = await addEntity(bridge, trust.id, "trustee", "Pam Primary", { email: "pam@example.com", role: "primary" });
  const sam = await addEntity(bridge, trust.id, "trustee", "Sam Next", {
    email: "sam@example.com", role: "successor", successor_for: pam, compensation: "None", powers: "sell,invest",
  });
  const ann = await addEntity(bridge, trust.id, "beneficiary", "Ann Lee", {
    email: "ann@example.com", is_primary: false, conditions: "At 25", date_of_birth: "2001-02-03", percentage: 40,
  });
  await withPage(`/trusts/${trust.id}`, async (page) => {
    await tab(page, "Beneficiaries").click();
    await card(page, "Ann Lee").getByText("At 25").waitFor();
    await card(page, "Ann Lee").getByRole("button", { name: "Edit" }).click();
    await field(page, "Primary Beneficiary").check();
    await update(page);
    await card(page, "Ann Lee").getByText("Primary", { exact: true }).waitFor();
    assert.equal(await card(page, "Ann Lee").getByText("At 25").count(), 0);

    await tab(page, "Trustees").click();
    await card(page, "Sam Next").getByRole("button", { name: "Edit" }).click();
    assert.equal(await field(page, "Succeeds (Primary Trustee)").inputValue(), pam);
    await field(page, "Role").selectOption("co_trustee");
    await update(page);
    await screenshot(page, "e2e-form-values-roles");
  });
  const stored = await entities(bridge, trust.id);
  const pick = (record, keys) => Object.fromEntries(keys.map((key) => [key, record[key]]));
  assert.deepEqual(pick(stored.beneficiaries.find((b) => b.id === ann), ["is_primary", "conditions", "date_of_birth", "percentage"]), {
    is_primary: true, conditions: null, date_of_birth: "2001-02-03", percentage: 40,
  });
  assert.deepEqual(pick(stored.trustees.find((t) => t.id === sam), ["role", "successor_for", "compensation", "powers"]), {
    role: "co_trustee", successor_for: null, compensation: "None", powers: "sell,invest",
  });
});

test("a vote count no record holds is stopped in the form, and nothing is sent", async () => {
  const trust = await makeTrust(bridge, { name: "Votes Trust" });
  await withPage(`/trusts/${trust.id}`, async (page) => {
    const calls = await recordCalls(page, "create_entity");
    await tab(page, "Meetings").click();
    await page.getByRole("button", { name: "+ Add Meeting" }).click();
    await field(page, "Meeting Date").fill("2026-03-01");
    await field(page, "Votes For").fill("3000000000");
    await form(page).getByRole("button", { name: "Save", exact: true }).click();
    await form(page).locator("#meeting-votes-for-error").waitFor();
    assert.equal(await form(page).locator("#meeting-votes-for-error").textContent(), "Cannot exceed 2147483647");
    assert.equal(calls.length, 0);
    await field(page, "Votes For").fill("2147483647");
    await form(page).getByRole("button", { name: "Save", exact: true }).click();
    await form(page).waitFor({ state: "detached" });
  });
  assert.deepEqual((await entities(bridge, trust.id)).meeting_minutes.map((m) => m.votes_for), [2147483647]);
});
