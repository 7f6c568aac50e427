// One action makes one record, in headless Chromium against scripts/bridge: every button that
// creates a record is clicked twice and pressed twice with Enter while its command is held back,
// and the records are then counted through the commands. A held command keeps the first call
// running, so a second one would be sent; the button is disabled meanwhile.

import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { answerDialogs, pageSuite } from "./harness.mjs";
import { addEntity, entities, makeTrust } from "./trust-fixture.mjs";

const suite = pageSuite();
const { bridge, withPage } = suite;

const GESTURES = ["double click", "double Enter"];

// The gesture on the control while the calls of `command` are held back, so that the first one
// is still running when the second gesture comes; then they are let through. Gives a count of
// the calls the page sent, to be read once the page has settled.
async function twice(page, gesture, control, command) {
  const sent = { count: 0 };
  let release;
  const held = new Promise((resolve) => (release = resolve));
  await page.route(`**/invoke/${command}`, async (route) => {
    sent.count += 1;
    await held;
    await route.continue();
  });
  if (gesture === "double click") {
    await control.dblclick();
  } else {
    await control.focus();
    await page.keyboard.press("Enter");
    await page.keyboard.press("Enter");
  }
  release();
  return sent;
}

const tab = (page, title) => page.getByRole("button", { name: new RegExp(`^(\\S+ )?${title}\\s*\\d+ items$`) });
const form = (page) => page.getByRole("form");

for (const gesture of GESTURES) {
  test(`entity form Save, ${gesture}: one entity`, async () => {
    const trust = await makeTrust(bridge, { name: `Save ${gesture}` });
    await withPage(`/trusts/${trust.id}`, async (page) => {
      await tab(page, "Grantors").click();
      await page.getByRole("button", { name: "+ Add grantor" }).click();
      await page.getByLabel("Name *", { exact: true }).fill("Gia Park");
      await page.getByLabel("Email", { exact: true }).fill("gia@example.com");
      await page.getByLabel("Phone", { exact: true }).pressSequentially("5551234567");
      // Enter in a field submits the form, as a user presses it after typing.
      const control = gesture === "double click" ? form(page).getByRole("button", { name: "Save", exact: true }) : page.getByLabel("Name *", { exact: true });
      const sent = await twice(page, gesture, control, "create_entity");
      await form(page).waitFor({ state: "detached" });
    });
    assert.deepEqual((await entities(bridge, trust.id)).grantors.map((g) => g.name), ["Gia Park"]);
  });

  test(`wizard Next on the parties step, ${gesture}: one trust`, async () => {
    const name = `Wizard ${gesture}`;
    await withPage("/trusts/new", async (page) => {
      await page.getByLabel("Trust Name").fill(name);
      await page.getByRole("button", { name: /^Living Trust/ }).click();
      await page.getByLabel("Governing State").selectOption("CA");
      await page.getByRole("button", { name: "Next" }).click();
      await page.getByRole("button", { name: "+ Add Grantor" }).click();
      await page.getByLabel("Grantor 1 name", { exact: true }).fill("Una Kent");
      const sent = await twice(page, gesture, page.getByRole("button", { name: "Next" }), "create_trust");
      await page.locator('[data-panel="trust-document"]').waitFor();
      assert.equal(sent.count, 1, "create_trust sent once");
    });
    const made = (await bridge.command("get_trusts")).filter((t) => t.name === name);
    assert.equal(made.length, 1);
    assert.deepEqual((await entities(bridge, made[0].id)).grantors.map((g) => g.name), ["Una Kent"]);
  });

  test(`Create Amendment, ${gesture}: one amendment`, async () => {
    const trust = await makeTrust(bridge, { name: `Amendment ${gesture}` });
    await withPage(`/trust/${trust.id}/amendments/new`, async (page) => {
      await page.getByLabel("Name *").fill("First Amendment");
      const control = gesture === "double click" ? page.getByRole("button", { name: "Create Amendment" }) : page.getByLabel("Name *");
      const sent = await twice(page, gesture, control, "create_amendment");
      await page.getByRole("heading", { name: "First Amendment" }).waitFor();
      assert.equal(sent.count, 1, "create_amendment sent once");
    });
    assert.equal(JSON.parse(await bridge.command("get_amendments", { trustId: trust.id })).length, 1);
  });

  test(`Add Clause, Add Signature and Promote to Global, ${gesture}: one of each`, async () => {
    const trust = await makeTrust(bridge, { name: `Clauses ${gesture}` });
    const amendment = await bridge.command("create_amendment", { trustId: trust.id, name: "A1", description: null, effectiveDate: null });
    await withPage(`/trust/${trust.id}/amendments/${amendment.id}`, async (page) => {
      await page.getByLabel("New clause text").fill("The trustee may sell the boat.");
      const addClause = page.getByRole("button", { name: "Add Clause" });
      const clauseCalls = await twice(page, gesture, addClause, "add_amendment_clause");
      await page.getByRole("button", { name: "Amendment Clauses (1)" }).waitFor();
      assert.equal(clauseCalls.count, 1, "add_amendment_clause sent once");
      // A keyboard user goes on from the button once it is enabled again.
      if (gesture === "double Enter") {
        await page.waitForFunction(() => document.activeElement?.textContent === "Add Clause");
      }

      await page.getByLabel("Signer name").fill("Gia Park");
      const signatureCalls = await twice(page, gesture, page.getByRole("button", { name: "Add Signature" }), "add_amendment_signature");
      await page.getByText("Gia Park", { exact: true }).waitFor();
      assert.equal(signatureCalls.count, 1, "add_amendment_signature sent once");

      const promoteCalls = await twice(page, gesture, page.getByRole("button", { name: "Promote to Global" }), "promote_amendment_clause_to_global");
      await page.getByRole("dialog", { name: "Success" }).waitFor();
      assert.equal(promoteCalls.count, 1, "promote_amendment_clause_to_global sent once");
    });
    const detail = JSON.parse(await bridge.command("get_amendment_detail", { amendmentId: amendment.id }));
    assert.deepEqual(detail.clauses.map((c) => c.new_text), ["The trustee may sell the boat."]);
    assert.deepEqual(detail.signatures.map((s) => s.signer_name), ["Gia Park"]);
  });

  test(`Restore of a grantor version, confirmed with a ${gesture}: one new version`, async () => {
    const trust = await makeTrust(bridge, { name: `Restore ${gesture}` });
    const grantor = await addEntity(bridge, trust.id, "grantor", "Gia Park", { email: "gia@example.com" });
    await bridge.command("update_entity", { entityType: "grantor", id: grantor, trustId: trust.id, data: { name: "Gia Park-Lee", email: "gia@example.com" } });
    const before = await bridge.command("get_grantor_versions", { grantorId: grantor, entityType: "grantor" });
    await withPage(`/trust/${trust.id}/versions/${grantor}`, async (page) => {
      const oldest = page.getByRole("listitem", { name: `Version ${before[before.length - 1].version}` });
      await oldest.getByRole("button", { name: "Restore" }).click();
      const dialog = page.getByRole("alertdialog", { name: "Restore Version" });
      const sent = await twice(page, gesture, dialog.getByRole("button", { name: "Restore" }), "restore_grantor_version");
      await page.getByRole("listitem", { name: `Version ${before.length + 1}` }).waitFor();
      assert.equal(sent.count, 1, "restore_grantor_version sent once");
    });
    const after = await bridge.command("get_grantor_versions", { grantorId: grantor, entityType: "grantor" });
    assert.equal(after.length, before.length + 1);
  });

  test(`Import Data, ${gesture}: the backup is imported once`, async () => {
    const folder = fs.mkdtempSync(path.join(bridge.dataDir, "one-import-"));
    const file = path.join(folder, "backup.json");
    const source = await makeTrust(bridge, { name: `Imported ${gesture}` });
    await bridge.command("export_full_backup", { outputPath: file });
    await bridge.command("delete_trust", { id: source.id });
    await withPage("/settings", async (page) => {
      await answerDialogs(page, file, file);
      const sent = await twice(page, gesture, page.getByRole("button", { name: "Import Data (JSON)" }), "import_full_backup");
      await page.getByText(/^Imported \d+ trust\(s\) successfully\./).waitFor();
      assert.equal(sent.count, 1, "import_full_backup sent once");
    });
    assert.equal((await bridge.command("get_trusts")).filter((t) => t.name === `Imported ${gesture}`).length, 1);
  });
}
