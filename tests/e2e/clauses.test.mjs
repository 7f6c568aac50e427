// The clause editor in headless Chromium against scripts/bridge: the default lists by trust type,
// include and exclude with the terms regenerated, clause texts, the vesting age, amendment clauses
// and global amendment templates, queued saves, the delayed save on the page clock, and failures
// shown in the modal. Every write is read back through the commands.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, pauseClock, screenshot, skipLock, startBridge } from "./harness.mjs";
import { eventually, openPanel, seriousViolations, storedClauses, storedTerms } from "./panel-support.mjs";

let bridge;
let browser;
let templates;

before(async () => {
  bridge = await startBridge();
  browser = await launchBrowser();
  await skipLock(bridge);
  templates = await bridge.command("get_templates");
});

after(async () => {
  await browser?.close();
  await bridge?.stop();
});

const newTrust = (name, trustType = "living") => bridge.command("create_trust", { name, trustType, state: "CA" });
const templateText = (id) => templates.find((t) => t.id === id).default_terms;

async function openModal(trustId, options, { dark = false } = {}) {
  const opened = await openPanel(browser, bridge, trustId, options);
  if (dark) await opened.page.getByRole("button", { name: "Switch to Dark Mode" }).click();
  await opened.panel.getByRole("button", { name: "+/- Clauses" }).click();
  opened.modal = opened.page.locator('[data-modal="clause-editor"]');
  await opened.modal.locator("li[data-clause]").first().waitFor();
  return opened;
}

const card = (modal, id) => modal.locator(`li[data-clause="${id}"]`);
const tab = (modal, label) => modal.getByRole("tab", { name: label, exact: true });

// The cards of every tab as the modal shows them: [clause id, ticked].
async function shownList(modal) {
  const shown = [];
  for (const label of ["Core", "Trustee", "Beneficiary", "Distribution", "Administrative", "Special"]) {
    await tab(modal, label).click();
    shown.push(
      ...(await modal
        .locator("li[data-clause]")
        .evaluateAll((cards) => cards.map((c) => [c.dataset.clause, c.querySelector("input[type=checkbox]").checked]))),
    );
  }
  await tab(modal, "Core").click();
  return shown;
}

async function synced(bridgeTrustId) {
  // The stored terms follow the stored configuration once the save has run.
  const generated = await bridge.command("generate_terms_command", { trustId: bridgeTrustId });
  return (await storedTerms(bridge, bridgeTrustId)) === generated;
}

test("a stored configuration opens collapsed on Core; without one the defaults follow the trust type", async () => {
  const living = await newTrust("Stored Config Trust");
  const stored = await storedClauses(bridge, living.id);
  let { context, modal, page } = await openModal(living.id);
  try {
    assert.equal(await tab(modal, "Core").getAttribute("aria-selected"), "true");
    assert.equal(await modal.locator('li[data-clause] [aria-expanded="true"]').count(), 0, "every card collapsed");
    assert.deepEqual(await shownList(modal), stored.map((item) => [item.clause_id, item.is_included]));
  } finally {
    await context.close();
  }

  const byCategory = ["core", "trustee", "beneficiary", "distribution", "administrative", "special"].flatMap((category) =>
    templates.filter((t) => t.category === category).map((t) => [t.id, category]),
  );
  for (const [type, excluded] of [
    ["irrevocable", ["revocability_statement"]],
    ["living", ["irrevocability_statement"]],
    ["custom", ["revocability_statement", "irrevocability_statement"]],
  ]) {
    const trust = await newTrust(`Default ${type}`, type);
    await bridge.command("save_trust_clause_configs", { trustId: trust.id, clauses: "[]" });
    ({ context, modal, page } = await openModal(trust.id));
    try {
      const expected = byCategory.map(([id, category]) => [id, category === "core" && !excluded.includes(id)]);
      assert.deepEqual(await shownList(modal), expected, type);
      for (const id of excluded) assert.match(await card(modal, id).textContent(), /\(not included\)/);
      await page.waitForTimeout(300);
      assert.deepEqual(await storedClauses(bridge, trust.id), [], "the default list is only shown");
    } finally {
      await context.close();
    }
  }
});

test("include and exclude store the list and regenerate the terms; text edits, emptying, reset; vesting age", async () => {
  const trust = await newTrust("Clause Edit Trust");
  const { context, page, modal, panel, errors } = await openModal(trust.id, { clock: true });
  try {
    await tab(modal, "Trustee").click();
    await card(modal, "trustee_appointment").getByRole("checkbox").check();
    await modal.locator('[data-sync="saved"]').getByText("Synced").waitFor();
    let item = (await storedClauses(bridge, trust.id)).find((i) => i.clause_id === "trustee_appointment");
    assert.equal(item.is_included, true);
    assert.ok(await synced(trust.id));
    const terms = await storedTerms(bridge, trust.id);
    assert.ok(terms.includes(templateText("trustee_appointment").slice(0, 40)));
    // The panel shows what the editor stored.
    assert.equal(await panel.locator('[data-terms="view"]').textContent(), terms);
    await page.clock.runFor(2100);
    assert.equal(await modal.locator("[data-sync]").count(), 0, "the status returns to idle");

    await card(modal, "trustee_appointment").getByRole("checkbox").uncheck();
    await eventually("the clause left out", async () =>
      (await storedClauses(bridge, trust.id)).find((i) => i.clause_id === "trustee_appointment").is_included === false);
    await eventually("the terms regenerated", () => synced(trust.id));
    assert.ok(!(await storedTerms(bridge, trust.id)).includes(templateText("trustee_appointment").slice(0, 40)));

    // A text edit is stored by the delayed save, 3 s after the last key.
    await tab(modal, "Core").click();
    const declaration = card(modal, "trust_declaration");
    await declaration.getByRole("button", { name: /^Expand/ }).click();
    const text = declaration.getByRole("textbox");
    // Only the test moves the page clock through the 3 s, so real time does not count.
    await pauseClock(page);
    await text.click();
    await page.keyboard.press("Control+End");
    await page.keyboard.type(" EDITED");
    await page.clock.runFor(2900);
    assert.equal((await storedClauses(bridge, trust.id)).find((i) => i.clause_id === "trust_declaration").custom_text, null);
    await page.clock.runFor(200);
    await page.clock.resume();
    await eventually("the edited text", async () =>
      (await storedClauses(bridge, trust.id)).find((i) => i.clause_id === "trust_declaration").custom_text ===
        `${templateText("trust_declaration")} EDITED`);
    await eventually("the terms with the edit", async () => (await storedTerms(bridge, trust.id)).includes(" EDITED"));
    await screenshot(page, "e2e-clauses-modal");

    // Emptying stores null; Reset to Default stores null at once.
    await text.click();
    await page.keyboard.press("Control+A");
    await page.keyboard.press("Delete");
    await page.clock.runFor(3100);
    await eventually("null for the emptied text", async () =>
      (await storedClauses(bridge, trust.id)).find((i) => i.clause_id === "trust_declaration").custom_text === null);
    await text.click();
    await page.keyboard.type("Custom words");
    await page.clock.runFor(3100);
    await eventually("the custom words", async () =>
      (await storedClauses(bridge, trust.id)).find((i) => i.clause_id === "trust_declaration").custom_text === "Custom words");
    await declaration.getByRole("button", { name: "Reset to Default" }).click();
    await eventually("null after the reset", async () =>
      (await storedClauses(bridge, trust.id)).find((i) => i.clause_id === "trust_declaration").custom_text === null);
    assert.match(await text.textContent(), /^THIS TRUST AGREEMENT/);

    // The variables of a clause come from its template text.
    await declaration.getByRole("button", { name: /Variables/ }).click();
    const listed = await declaration.locator("[data-variables-of] code").allTextContents();
    assert.deepEqual(listed, templateText("trust_declaration").match(/\{\{\w+\}\}/g));

    // Vesting age 30, then cleared.
    await tab(modal, "Distribution").click();
    const vesting = card(modal, "age_based_vesting");
    await vesting.getByRole("checkbox").check();
    await vesting.getByRole("button", { name: /^Expand/ }).click();
    const age = vesting.getByLabel("Vesting Age");
    assert.equal(await age.inputValue(), "25");
    await age.fill("30");
    assert.equal(await age.inputValue(), "30");
    await page.clock.runFor(3100);
    const withAge = (n) => templateText("age_based_vesting").replaceAll("{{VESTING_AGE}}", n);
    await eventually("vesting age 30", async () =>
      (await storedClauses(bridge, trust.id)).find((i) => i.clause_id === "age_based_vesting").custom_text === withAge("30"));
    assert.equal(withAge("30").match(/30/g).length, 2);
    await eventually("the terms with 30", async () => (await storedTerms(bridge, trust.id)).includes("age of 30 years"));
    await age.fill("");
    assert.equal(await age.inputValue(), "25");
    await page.clock.runFor(3100);
    await eventually("vesting age cleared", async () =>
      (await storedClauses(bridge, trust.id)).find((i) => i.clause_id === "age_based_vesting").custom_text === withAge("25"));
    await screenshot(page, "e2e-clauses-modal-vesting");
    assert.deepEqual(await seriousViolations(page), []);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("amendment clauses and global amendment templates on the Amendment Clauses tab", async () => {
  const trust = await newTrust("Amendment Tab Trust");
  const amendment = await bridge.command("create_amendment", { trustId: trust.id, name: "First Amendment" });
  const clause = await bridge.command("add_amendment_clause", {
    amendmentId: amendment.id,
    clauseId: "custom",
    action: "add",
    newText: "The Trustee shall keep bees.",
    isIncludedInTerms: false,
  });
  const promoted = await bridge.command("add_amendment_clause", {
    amendmentId: amendment.id,
    clauseId: "custom",
    action: "add",
    newText: "Pets are beneficiaries of the garden.",
    isIncludedInTerms: false,
  });
  await bridge.command("promote_amendment_clause_to_global", { clauseId: promoted.id });
  templates = await bridge.command("get_templates");
  const globalId = `amendment_global_${promoted.id.replaceAll("-", "_")}`;

  const { context, page, modal, panel } = await openModal(trust.id, {}, { dark: true });
  try {
    await tab(modal, "Amendment Clauses").click();
    const amendmentCard = modal.locator(`li[data-amendment-clause="${clause.id}"]`);
    assert.match(await amendmentCard.textContent(), /First Amendment.*Amendment.*\(not included\)/);
    // The box follows the record once the back end has taken the change.
    await amendmentCard.getByRole("checkbox").click();
    await eventually("the box ticked", () => amendmentCard.getByRole("checkbox").isChecked());
    await eventually("the amendment clause in the terms", async () => (await storedTerms(bridge, trust.id))?.includes("keep bees"));
    const listed = JSON.parse(await bridge.command("get_amendment_clauses_for_terms", { trustId: trust.id }));
    assert.equal(listed.find((c) => c.id === clause.id).is_included_in_terms, true);
    assert.equal(await modal.locator("[data-sync]").count(), 0, "the sync status does not change");
    await eventually("the panel's text replaced", async () => (await panel.locator('[data-terms="view"]').textContent()).includes("keep bees"));

    const before = await storedClauses(bridge, trust.id);
    const globalCard = modal.locator(`li[data-global-template="${globalId}"]`);
    assert.match(await globalCard.textContent(), /Amendment: First Amendment.*Global.*\(not included\)/);
    await globalCard.getByRole("checkbox").check();
    await eventually("the template appended", async () => (await storedClauses(bridge, trust.id)).length === before.length + 1);
    assert.deepEqual((await storedClauses(bridge, trust.id)).at(-1), {
      clause_id: globalId,
      category: "amendment",
      is_included: true,
      custom_text: null,
      order: before.length + 1,
    });
    await eventually("the terms with the template", async () => (await storedTerms(bridge, trust.id)).includes("Pets are beneficiaries"));
    // It also shows as an ordinary card of the tab, open.
    await card(modal, globalId).getByRole("textbox").waitFor();
    await screenshot(page, "e2e-clauses-amendment-tab-dark");
    assert.deepEqual(await seriousViolations(page), []);

    await globalCard.getByRole("checkbox").uncheck();
    await eventually("the template removed", async () => (await storedClauses(bridge, trust.id)).length === before.length);
    assert.ok(!(await storedClauses(bridge, trust.id)).some((i) => i.clause_id === globalId));
    await eventually("the terms without it", async () => !(await storedTerms(bridge, trust.id)).includes("Pets are beneficiaries"));
  } finally {
    await context.close();
  }
});

test("two quick changes store the terms of the second; Done makes a pending delayed save; failures show in the modal", async () => {
  const trust = await newTrust("Queued Saves Trust");
  const { context, page, modal } = await openModal(trust.id, { clock: true });
  try {
    // The first save is held on its way to the back end until the second change has been made.
    let release;
    const held = new Promise((resolve) => (release = resolve));
    let first = true;
    await page.route("**/invoke/save_trust_clause_configs", async (route) => {
      if (first) {
        first = false;
        await held;
      }
      await route.continue();
    });
    await tab(modal, "Trustee").click();
    await card(modal, "trustee_appointment").getByRole("checkbox").check();
    await card(modal, "successor_trustee").getByRole("checkbox").check();
    await page.waitForTimeout(300);
    release();
    await eventually("both saves made", async () => {
      const list = await storedClauses(bridge, trust.id);
      const on = (id) => list.find((i) => i.clause_id === id).is_included;
      return on("trustee_appointment") && on("successor_trustee") && (await synced(trust.id));
    });
    await page.waitForTimeout(300);
    const list = await storedClauses(bridge, trust.id);
    assert.ok(list.find((i) => i.clause_id === "successor_trustee").is_included, "the second change is the stored one");
    assert.ok(await synced(trust.id));
    await page.unroute("**/invoke/save_trust_clause_configs");

    // Done within 3 s of typing: the text is saved at once.
    await card(modal, "trustee_appointment").getByRole("button", { name: /^Expand/ }).click();
    await card(modal, "trustee_appointment").getByRole("textbox").click();
    await page.keyboard.press("Control+End");
    await page.keyboard.type(" BEFORE DONE");
    await page.clock.runFor(1000);
    await modal.getByRole("button", { name: "Done" }).click();
    await eventually("the save made on closing", async () =>
      (await storedClauses(bridge, trust.id)).find((i) => i.clause_id === "trustee_appointment").custom_text?.endsWith(" BEFORE DONE"));
    await eventually("its terms", async () => (await storedTerms(bridge, trust.id)).includes(" BEFORE DONE"));

    // A failing save shows its text beside the status, and the list stays as it is.
    await page.getByRole("button", { name: "+/- Clauses" }).click();
    await modal.locator("li[data-clause]").first().waitFor();
    await page.route("**/invoke/save_trust_clause_configs", (route) =>
      route.fulfill({ contentType: "application/json", body: JSON.stringify({ error: "database is locked" }) }),
    );
    await tab(modal, "Special").click();
    await card(modal, "spendthrift_clause").getByRole("checkbox").check();
    await modal.getByRole("alert").getByText("database is locked").waitFor();
    assert.ok(await card(modal, "spendthrift_clause").getByRole("checkbox").isChecked());
    assert.equal(await modal.locator("[data-sync]").count(), 0);
    assert.equal((await storedClauses(bridge, trust.id)).find((i) => i.clause_id === "spendthrift_clause").is_included, false);
    await screenshot(page, "e2e-clauses-failure");
  } finally {
    await context.close();
  }
});
