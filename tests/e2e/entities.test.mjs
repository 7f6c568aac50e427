// The entity forms of all eight kinds in headless Chromium against scripts/bridge: each kind added,
// edited and deleted through its form and read back with get_entities; the conversions and checks
// as one table; edits that keep the fields their form does not show; asset links.

import { test } from "node:test";
import assert from "node:assert/strict";
import { answerDialogs, pageSuite, screenshot } from "./harness.mjs";
import { addEntity, entities, failCommand, makeTrust, recordCalls } from "./trust-fixture.mjs";

const suite = pageSuite();
const { bridge, withPage } = suite;

const tab = (page, title) => page.getByRole("button", { name: new RegExp(`^(\\S+ )?${title}\\s*\\d+ items$`) });
const field = (page, label) => page.getByLabel(label, { exact: true });
const card = (page, name) => page.getByRole("article", { name });
const form = (page) => page.getByRole("form");

async function fillAll(page, fields) {
  for (const [label, value] of Object.entries(fields)) {
    const control = field(page, label);
    const kind = await control.evaluate((element) => (element.tagName === "SELECT" ? "select" : element.type));
    if (kind === "select") await control.selectOption(value);
    else if (kind === "checkbox") await control.setChecked(value);
    else if (kind === "tel") {
      await control.fill("");
      await control.pressSequentially(value);
    } else await control.fill(value);
  }
}

// Clicks a form button and waits until the form has closed after the save.
async function saveAndClose(page, button) {
  await form(page).getByRole("button", { name: button, exact: true }).click();
  await form(page).waitFor({ state: "detached" });
}

const pick = (record, keys) => Object.fromEntries(keys.map((key) => [key, record[key]]));

// Each kind: its tab, the add button, what is typed when adding and editing, and what get_entities
// then holds.
const KINDS = [
  {
    title: "Beneficiaries", list: "beneficiaries", add: "+ Add Beneficiary",
    added: { "Name *": "Ann Lee", Email: "ann@example.com", Phone: "5551234567", Address: "1 Elm St", City: "Fresno", State: "CA", ZIP: "93650", Relationship: "Daughter", Percentage: "40", "Primary Beneficiary": false, "Conditions (contingent)": "At 25" },
    stored: { name: "Ann Lee", email: "ann@example.com", phone: "(555) 123-4567", address: "1 Elm St", city: "Fresno", state: "CA", zip: "93650", relationship: "Daughter", percentage: 40, is_primary: false, conditions: "At 25" },
    edited: { Relationship: "Child", Percentage: "60", "Primary Beneficiary": true },
    // A primary share has no conditions: the contingent one's go with the switch.
    storedAfter: { name: "Ann Lee", relationship: "Child", percentage: 60, is_primary: true, conditions: null },
  },
  {
    title: "Trustees", list: "trustees", add: "+ Add trustee",
    added: { "Name *": "Sam Successor", Email: "sam@example.com", Address: "2 Oak Ave", Role: "successor", "Succeeds (Primary Trustee)": "@primary", Compensation: "$1,000 per year" },
    stored: { name: "Sam Successor", email: "sam@example.com", phone: null, address: "2 Oak Ave", role: "successor", successor_for: "@primary", compensation: "$1,000 per year" },
    // An edit is not held to the adding checks: the e-mail address may go.
    edited: { Email: "", Role: "co_trustee", Compensation: "" },
    storedAfter: { name: "Sam Successor", email: null, role: "co_trustee", compensation: null, successor_for: null },
  },
  {
    title: "Grantors", list: "grantors", add: "+ Add grantor",
    added: { "Name *": "Gia Park", Email: "gia@example.com", Phone: "15551234567" },
    stored: { name: "Gia Park", email: "gia@example.com", phone: "+1 (555) 123-4567", address: null },
    edited: { City: "Austin", State: "TX", ZIP: "exempt" },
    storedAfter: { name: "Gia Park", city: "Austin", state: "TX", zip: "exempt" },
  },
  {
    title: "Representatives", list: "representatives", add: "+ Add representative",
    added: { "Name *": "Rae Agent", Email: "rae@example.com", Phone: "5559876543", "Authority / Powers": "Sign documents" },
    stored: { name: "Rae Agent", phone: "(555) 987-6543", authority: "Sign documents" },
    edited: { "Name *": "Rae Agent Jr", "Authority / Powers": "Manage assets" },
    storedAfter: { name: "Rae Agent Jr", authority: "Manage assets" },
  },
  {
    title: "Trust Protectors", list: "trust_protectors", add: "+ Add trust_protector",
    added: { "Name *": "Pat Guard", Email: "pat@example.com", Address: "3 Pine Rd", Powers: "Remove trustees", Conditions: "After incapacity" },
    stored: { name: "Pat Guard", address: "3 Pine Rd", powers: "Remove trustees", conditions: "After incapacity" },
    edited: { Powers: "Veto distributions" },
    storedAfter: { name: "Pat Guard", powers: "Veto distributions", conditions: "After incapacity" },
  },
  {
    title: "Assets", list: "assets", add: "+ Add asset",
    added: { "Name *": "Lake House", "Asset Type *": "real_estate", "Property Address": "9 Shore Dr", City: "Tahoe", State: "NV", ZIP: "89449", "Value ($)": "250000.10", "Description / Notes": "Summer home" },
    stored: { name: "Lake House", asset_type: "real_estate", address: "9 Shore Dr", city: "Tahoe", state: "NV", zip: "89449", value: 25000010, description: "Summer home" },
    edited: { "Asset Type *": "bank_account", Institution: "First Bank", "Account Number": "12345678", "Value ($)": "19.99" },
    storedAfter: { name: "Lake House", asset_type: "bank_account", institution: "First Bank", account_number: "12345678", value: 1999, address: null, description: "Summer home" },
  },
  {
    title: "Documents", list: "documents", add: "+ Add document",
    added: { "@file": "/home/user/Papers/deed.pdf", Notarized: true },
    stored: { name: "deed.pdf", doc_type: "uploaded", file_path: "/home/user/Papers/deed.pdf", is_notarized: true },
    edited: { "Document Name *": "Recorded deed", Notarized: false },
    storedAfter: { name: "Recorded deed", doc_type: "uploaded", file_path: "/home/user/Papers/deed.pdf", is_notarized: false },
  },
  {
    title: "Meetings", list: "meeting_minutes", add: "+ Add Meeting",
    added: { "Meeting Name": "Q1 Review", "Meeting Date": "2026-03-01", "Meeting Time": "14:30", "Meeting Type": "Regular", Location: "Office", "Attendees (comma-separated)": "Ann, Sam", "Votes For": "3", "Votes Against": "1", Abstain: "0" },
    stored: { name: "Q1 Review", meeting_date: "2026-03-01T00:00:00.000Z", meeting_time: "14:30", meeting_type: "Regular", attendees: "Ann, Sam", votes_for: 3, votes_against: 1, votes_abstain: null },
    edited: { "Meeting Date": "2026-04-02", "Votes For": "0", "Votes Against": "0", Decisions: "Approved budget" },
    storedAfter: { name: "Q1 Review", meeting_date: "2026-04-02T00:00:00.000Z", votes_for: null, votes_against: null, votes_abstain: null, decisions: "Approved budget" },
  },
];

test("each of the eight kinds is added, edited and deleted through its form", async () => {
  const trust = await makeTrust(bridge, { name: "Forms Trust" });
  const primary = await addEntity(bridge, trust.id, "trustee", "Pam Primary", { email: "pam@example.com", phone: "(555) 000-1111", role: "primary" });
  const resolve = (values) =>
    Object.fromEntries(Object.entries(values).map(([key, value]) => [key, value === "@primary" ? primary : value]));

  await withPage(`/trusts/${trust.id}`, async (page) => {
    for (const kind of KINDS) {
      await tab(page, kind.title).click();
      const before = (await entities(bridge, trust.id))[kind.list].map((entity) => entity.id);
      await page.getByRole("button", { name: kind.add, exact: true }).click();
      const { "@file": file, ...typed } = resolve(kind.added);
      if (file) {
        await answerDialogs(page, file);
        await form(page).getByRole("button", { name: /Choose File/ }).click();
        await field(page, "Document Name *").and(page.locator(`[value="${file.split("/").pop()}"]`)).waitFor();
      }
      await fillAll(page, typed);
      await screenshot(page, `e2e-entities-${kind.list}-form`);
      await saveAndClose(page, "Save");
      const added = (await entities(bridge, trust.id))[kind.list].filter((entity) => !before.includes(entity.id));
      assert.equal(added.length, 1, kind.title);
      const expected = resolve(kind.stored);
      assert.deepEqual(pick(added[0], Object.keys(expected)), expected, kind.title);

      const title = kind.stored.name;
      await card(page, title).getByRole("button", { name: "Edit" }).click();
      await form(page).getByRole("button", { name: "Update" }).waitFor();
      await fillAll(page, kind.edited);
      await saveAndClose(page, "Update");
      const edited = (await entities(bridge, trust.id))[kind.list].find((entity) => entity.id === added[0].id);
      assert.deepEqual(pick(edited, Object.keys(kind.storedAfter)), kind.storedAfter, `${kind.title} after the edit`);

      await card(page, kind.storedAfter.name).getByRole("button", { name: "Delete" }).click();
      await page.getByRole("alertdialog").getByText("Are you sure you want to delete this item?").waitFor();
      await page.getByRole("button", { name: "Confirm" }).click();
      await card(page, kind.storedAfter.name).waitFor({ state: "detached" });
      const left = (await entities(bridge, trust.id))[kind.list].map((entity) => entity.id);
      assert.deepEqual(left, before, `${kind.title} after the delete`);
    }
  });
});

// Each case: the tab, what is typed into a fresh add form, and either what is stored, the page
// error, or the field errors (with nothing sent).
const CASES = [
  { what: "19.99 dollars are stored as 1999 cents", tab: "Assets", typed: { "Name *": "Coin", "Asset Type *": "vehicle", "Value ($)": "19.99" }, stored: { value: 1999, asset_type: "vehicle" } },
  { what: "custom type with an empty custom text is custom", tab: "Assets", typed: { "Name *": "Domain", "Asset Type *": "custom" }, stored: { asset_type: "custom", value: 0 } },
  { what: "custom type text", tab: "Assets", typed: { "Name *": "Wallet", "Asset Type *": "custom", "Custom Asset Type *": "Cryptocurrency" }, stored: { asset_type: "Cryptocurrency" } },
  { what: "votes of 0 are stored as null", tab: "Meetings", typed: { "Meeting Date": "2026-01-15", "Votes For": "0", "Votes Against": "0", Abstain: "0" }, stored: { votes_for: null, votes_against: null, votes_abstain: null, meeting_date: "2026-01-15T00:00:00.000Z", name: "" } },
  { what: "votes of 2.5 are refused", tab: "Meetings", typed: { "Meeting Date": "2026-01-15", "Votes For": "2.5" }, fieldErrors: ["Must be a whole number"] },
  { what: "a percentage of 0 is stored as 0", tab: "Beneficiaries", typed: { "Name *": "Zed", Email: "zed@example.com", Phone: "5551112222", Percentage: "0" }, stored: { percentage: 0, is_primary: true } },
  { what: "a percentage over 100 is refused", tab: "Beneficiaries", typed: { "Name *": "Zed", Email: "zed@example.com", Phone: "5551112222", Percentage: "100.5" }, fieldErrors: ["Percentage cannot exceed 100"] },
  { what: "a one-character name shows only the length message", tab: "Grantors", typed: { "Name *": "A", Email: "a@example.com", Phone: "5551112222" }, fieldErrors: ["Name must be at least 2 characters"] },
  { what: "a four-digit ZIP", tab: "Grantors", typed: { "Name *": "Al", Email: "a@example.com", Phone: "5551112222", ZIP: "1234" }, fieldErrors: ['Must be 5-digit ZIP, ZIP+4 format, or "exempt"'] },
  { what: "a nine-digit phone and a bad e-mail", tab: "Representatives", typed: { "Name *": "Al", Email: "not-an-address", Phone: "555111222" }, fieldErrors: ["Invalid email address", "Phone must be 10-15 digits (include country code for non-US numbers)"] },
  { what: "a trustee without e-mail", tab: "Trustees", typed: { "Name *": "Tom", Phone: "5551112222" }, pageError: "Email is required" },
  { what: "a trustee without e-mail, address and phone", tab: "Trustees", typed: { "Name *": "Tom" }, pageError: "Email is required, Either address or phone is required" },
  { what: "a one-character document name", tab: "Documents", typed: { "Document Name *": "d" }, fieldErrors: ["Name must be at least 2 characters"] },
];

const LISTS = { Assets: "assets", Meetings: "meeting_minutes", Beneficiaries: "beneficiaries", Grantors: "grantors", Representatives: "representatives", Trustees: "trustees", Documents: "documents" };

test("conversions and checks of the add forms", async () => {
  for (const item of CASES) {
    const trust = await makeTrust(bridge, { name: `Case ${item.what}` });
    await withPage(`/trusts/${trust.id}`, async (page) => {
      const calls = await recordCalls(page, "create_entity");
      await tab(page, item.tab).click();
      await page.getByRole("button", { name: /^\+ Add / }).click();
      await fillAll(page, item.typed);
      const before = await entities(bridge, trust.id);
      await form(page).getByRole("button", { name: "Save", exact: true }).click();
      if (item.stored) {
        await form(page).waitFor({ state: "detached" });
        const [stored] = (await entities(bridge, trust.id))[LISTS[item.tab]];
        assert.deepEqual(pick(stored, Object.keys(item.stored)), item.stored, item.what);
        return;
      }
      if (item.pageError) {
        assert.equal(await page.getByRole("alert").textContent(), item.pageError, item.what);
      } else {
        await page.locator('[id$="-error"]').first().waitFor({ timeout: 5000 }).catch(() => assert.fail(`no field error: ${item.what}`));
        assert.deepEqual(await form(page).locator('[id$="-error"]').allTextContents(), item.fieldErrors, item.what);
      }
      // Nothing was sent and the form keeps what was typed.
      assert.equal(calls.length, 0, item.what);
      assert.deepEqual(await entities(bridge, trust.id), before);
      const [label, value] = Object.entries(item.typed)[0];
      assert.equal(await field(page, label).inputValue(), value, item.what);
    });
  }
});

test("edits load what is stored and keep the fields their form does not show", async () => {
  const trust = await makeTrust(bridge, { name: "Hidden Fields Trust" });
  const wording = "Gia assigns the car to Tom, effective as of 2026-03-01.";
  const description = `${wording}\n\n---\n\nKept in the garage --- north side`;
  const assetId = await addEntity(bridge, trust.id, "asset", "Car", { type: "vehicle", value: 1999, allocated_to: "Half to Ann", description });
  const documentId = await addEntity(bridge, trust.id, "document", "Will", { type: "scanned", file_path: "/srv/papers/will.pdf", is_notarized: true });
  const protectorId = await addEntity(bridge, trust.id, "trust_protector", "Pat", { role: "special", contact: "via counsel", email: "p@example.com" });
  const meetingId = await addEntity(bridge, trust.id, "meeting_minute", "Annual", { meeting_date: "2026-03-01T00:00:00.000Z", votes_for: 2 });

  await withPage(`/trusts/${trust.id}`, async (page) => {
    await tab(page, "Assets").click();
    assert.deepEqual(await card(page, "Car").locator("p").allTextContents(), ["Value: $19.99", "Allocated to: Half to Ann"]);
    await card(page, "Car").getByRole("button", { name: "Edit" }).click();
    assert.equal(await field(page, "Value ($)").inputValue(), "19.99");
    assert.equal(await field(page, "Transfer Wording").inputValue(), wording);
    assert.equal(await field(page, "Effective Date").inputValue(), "2026-03-01");
    assert.equal(await field(page, "Description / Notes").inputValue(), "Kept in the garage --- north side");
    await saveAndClose(page, "Update");

    await tab(page, "Documents").click();
    await card(page, "Will").getByRole("button", { name: "Edit" }).click();
    assert.equal(await field(page, "Notarized").isChecked(), true);
    await field(page, "Notarized").setChecked(false);
    await saveAndClose(page, "Update");

    await tab(page, "Trust Protectors").click();
    await card(page, "Pat").getByRole("button", { name: "Edit" }).click();
    await fillAll(page, { Powers: "Amend terms" });
    await saveAndClose(page, "Update");

    await tab(page, "Meetings").click();
    await card(page, "Annual").getByRole("button", { name: "Edit" }).click();
    assert.equal(await field(page, "Meeting Date").inputValue(), "2026-03-01");
    assert.equal(await field(page, "Meeting Name").inputValue(), "");
    assert.equal(await field(page, "Votes For").inputValue(), "2");
    assert.equal(await field(page, "Votes Against").inputValue(), "0");
    await saveAndClose(page, "Update");
    assert.equal(await card(page, "Annual").getByText("Votes: 2 for / 0 against / 0 abstain").count(), 1);
  });

  const read = await entities(bridge, trust.id);
  const byId = (list, id) => read[list].find((entity) => entity.id === id);
  assert.deepEqual(pick(byId("assets", assetId), ["value", "allocated_to", "description", "asset_type"]), {
    value: 1999, allocated_to: "Half to Ann", description, asset_type: "vehicle",
  });
  assert.deepEqual(pick(byId("documents", documentId), ["doc_type", "file_path", "is_notarized"]), {
    doc_type: "scanned", file_path: "/srv/papers/will.pdf", is_notarized: false,
  });
  assert.deepEqual(pick(byId("trust_protectors", protectorId), ["role", "contact", "powers"]), {
    role: "special", contact: "via counsel", powers: "Amend terms",
  });
  assert.deepEqual(pick(byId("meeting_minutes", meetingId), ["name", "meeting_date", "votes_for"]), {
    name: "Annual", meeting_date: "2026-03-01T00:00:00.000Z", votes_for: 2,
  });
});

test("asset links: ticked beneficiaries are linked and named on the card; a failed link is reported", async () => {
  const trust = await makeTrust(bridge, { name: "Links Trust" });
  const ann = await addEntity(bridge, trust.id, "beneficiary", "Ann", { email: "ann@example.com", is_primary: true });
  const bo = await addEntity(bridge, trust.id, "beneficiary", "Bo", { email: "bo@example.com", is_primary: false });
  await withPage(`/trusts/${trust.id}`, async (page) => {
    await tab(page, "Assets").click();
    await page.getByRole("button", { name: "+ Add asset" }).click();
    await fillAll(page, { "Name *": "Farm", "Asset Type *": "personal_property" });
    await page.getByLabel("Bo (Contingent)").check();
    await page.getByLabel("Ann", { exact: true }).check();
    await saveAndClose(page, "Save");
    await card(page, "Farm").getByText("Allocated to: Bo, Ann").waitFor().catch(async () => {
      await card(page, "Farm").getByText("Allocated to: Ann, Bo").waitFor();
    });
    const [farm] = (await entities(bridge, trust.id)).assets;
    assert.deepEqual((await bridge.command("get_asset_beneficiaries", { assetId: farm.id })).sort(), [ann, bo].sort());

    // The edit form ticks the stored links.
    await card(page, "Farm").getByRole("button", { name: "Edit" }).click();
    await page.waitForFunction(() => document.querySelectorAll('fieldset input[type="checkbox"]:checked').length === 2);
    await page.getByLabel("Bo (Contingent)").uncheck();
    await failCommand(page, "set_asset_beneficiaries", "FOREIGN KEY constraint failed");
    await fillAll(page, { "Value ($)": "10" });
    await saveAndClose(page, "Update");
    assert.equal(await page.getByRole("alert").textContent(), "Failed to set asset beneficiaries: FOREIGN KEY constraint failed");
    const [saved] = (await entities(bridge, trust.id)).assets;
    assert.equal(saved.value, 1000);
    assert.equal((await bridge.command("get_asset_beneficiaries", { assetId: farm.id })).length, 2);
  });
});

test("a failing create keeps the form and what was typed, and shows the command's text", async () => {
  const trust = await makeTrust(bridge, { name: "Failing Trust" });
  await withPage(`/trusts/${trust.id}`, async (page) => {
    await failCommand(page, "create_entity", "database or disk is full");
    await tab(page, "Grantors").click();
    await page.getByRole("button", { name: "+ Add grantor" }).click();
    await fillAll(page, { "Name *": "Gus", Email: "gus@example.com", Phone: "5551234567" });
    await form(page).getByRole("button", { name: "Save" }).click();
    await page.getByRole("alert").getByText("database or disk is full").waitFor();
    assert.equal(await field(page, "Name *").inputValue(), "Gus");
    assert.equal(await field(page, "Phone").inputValue(), "(555) 123-4567");
    assert.equal((await entities(bridge, trust.id)).grantors.length, 0);
    // Cancel empties the form; a tab change only closes it.
    await page.getByRole("button", { name: "Cancel" }).click();
    await page.getByRole("button", { name: "+ Add grantor" }).click();
    assert.equal(await field(page, "Name *").inputValue(), "");
  });
});
