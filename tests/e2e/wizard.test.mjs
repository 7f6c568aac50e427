// The trust creation wizard in headless Chromium against scripts/bridge: clicked through with a
// tax id and a party of each kind, read back through the commands; the step-1 rules; Back and Next
// on the same trust; and refusals of the back end reported to the user.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import path from "node:path";
import { launchBrowser, openPage, screenshot, skipLock, sourceDir, startBridge } from "./harness.mjs";

const require = createRequire(path.join(sourceDir, "frontend", "package.json"));
const { default: AxeBuilder } = require("@axe-core/playwright");

let bridge;
let browser;

before(async () => {
  bridge = await startBridge();
  browser = await launchBrowser();
  await skipLock(bridge);
});

after(async () => {
  await browser?.close();
  await bridge?.stop();
});

async function seriousViolations(page) {
  const { violations } = await new AxeBuilder({ page }).analyze();
  return violations.filter((v) => v.impact === "serious" || v.impact === "critical").map((v) => `${v.id}: ${v.help} ${v.nodes.map((node) => node.target.join(" ") + " " + node.failureSummary).join("; ")}`);
}

async function deleteAllTrusts() {
  for (const trust of await bridge.command("get_trusts")) await bridge.command("delete_trust", { id: trust.id });
}

const next = (page) => page.getByRole("button", { name: "Next" });
const stepOf = (page) => page.locator('ol[aria-label="Steps"] [aria-current="step"]').textContent();

async function fillBasics(page, { name, type = "Revocable Trust", state = "CA" }) {
  await page.getByLabel("Trust Name").fill(name);
  await page.getByRole("button", { name: new RegExp(`^${type}`) }).click();
  await page.getByLabel("Governing State").selectOption(state);
}

// Fills the entry that the add link just made; `n` is its number in its section.
async function fillParty(page, noun, n, fields) {
  const at = (field) => page.getByLabel(`${noun} ${n} ${field === "zip" ? "ZIP" : field}`, { exact: true });
  for (const [field, value] of Object.entries(fields)) {
    if (field === "state" || field === "role") await at(field).selectOption(value);
    else if (field === "phone" || field === "email") await at(field).pressSequentially(value);
    else await at(field).fill(value);
  }
}

test("step 1: Next waits for name, type and state; blanks count as a name; the tax id masks and is checked", async () => {
  await deleteAllTrusts();
  const { context, page, errors } = await openPage(browser, bridge.base, "/trusts/new");
  try {
    await page.getByLabel("Trust Name").waitFor();
    assert.ok(await next(page).isDisabled());
    await page.getByLabel("Trust Name").fill("   ");
    await page.getByRole("button", { name: /^Living Trust/ }).click();
    assert.ok(await next(page).isDisabled());
    assert.equal(await page.getByRole("button", { name: /^Living Trust/ }).getAttribute("aria-pressed"), "true");
    await page.getByLabel("Governing State").selectOption("TX");
    assert.ok(await next(page).isEnabled(), "a name of blanks is not empty");
    assert.equal(await page.getByLabel("Governing State").locator("option").count(), 51);

    const taxId = page.getByLabel("Tax Identification Number", { exact: true });
    assert.equal(await taxId.getAttribute("placeholder"), "12-3456789");
    await taxId.pressSequentially("123456789");
    assert.equal(await taxId.inputValue(), "12-3456789");
    await page.getByLabel("SSN (XXX-XX-XXXX)").check();
    assert.equal(await taxId.inputValue(), "");
    assert.equal(await taxId.getAttribute("placeholder"), "123-45-6789");
    await taxId.pressSequentially("1234567890");
    assert.equal(await taxId.inputValue(), "123-45-6789");
    await page.getByLabel("EIN (XX-XXXXXXX)").check();
    await taxId.pressSequentially("12345");
    assert.equal(await taxId.inputValue(), "12-345");

    // An incomplete tax id keeps the wizard on step 1 with the check's message under the input.
    await next(page).click();
    const error = page.getByRole("alert");
    assert.equal(await error.textContent(), "Invalid format (EIN: XX-XXXXXXX, SSN: XXX-XX-XXXX)");
    assert.match(await taxId.getAttribute("class"), /border-red-500/);
    assert.match(await stepOf(page), /Step 1/);
    assert.deepEqual(await seriousViolations(page), []);
    await screenshot(page, "e2e-wizard-step1-error");
    await taxId.pressSequentially("6");
    assert.equal(await error.count(), 0, "typing clears the error");
    await taxId.fill("");
    await next(page).click();
    assert.match(await stepOf(page), /Step 2/);

    // No parties at all: the trust is still made, under the name of blanks, without a tax id.
    await next(page).click();
    await page.getByText("Customize the clauses that will be included in your trust document, then save and complete.").waitFor();
    const trusts = await bridge.command("get_trusts");
    assert.deepEqual(trusts.map((t) => [t.name, t.type, t.state]), [["   ", "living", "TX"]]);
    assert.equal(await bridge.command("get_trust_tax_id", { trustId: trusts[0].id }), null);
    const entities = await bridge.command("get_entities", { trustId: trusts[0].id });
    assert.deepEqual([entities.grantors, entities.trustees, entities.beneficiaries, entities.trust_protectors], [[], [], [], []]);
    assert.equal(
      await page.getByText('Trust created. Use "Save & Complete Trust" button above to finish.').count(),
      1,
    );
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("clicked through with a tax id and a party of each kind; Back and Next change that trust and make no other", async () => {
  await deleteAllTrusts();
  const { context, page, errors } = await openPage(browser, bridge.base, "/trusts/new");
  try {
    await fillBasics(page, { name: "The Rivera Family Trust" });
    await page.getByLabel(/^Effective Date/).fill("2026-03-05");
    await page.getByLabel("Tax Identification Number", { exact: true }).pressSequentially("987654321");
    await screenshot(page, "e2e-wizard-step1");
    await next(page).click();

    for (const text of ["No grantors added", "No trustees added", "No beneficiaries added", "No trust protectors added"]) {
      await page.getByText(text).waitFor();
    }
    await page.getByRole("button", { name: "+ Add Grantor" }).click();
    await fillParty(page, "Grantor", 1, {
      name: "Ana Rivera", email: " Ana.Rivera@Example.COM ", phone: "15551234567", address: "1 Main St",
      city: "Fresno", state: "CA", zip: "93650",
    });
    const email = page.getByLabel("Grantor 1 email", { exact: true });
    assert.equal(await email.inputValue(), "ana.rivera@example.com");
    assert.equal(await page.getByLabel("Grantor 1 phone", { exact: true }).inputValue(), "+1 (555) 123-4567");
    // An entry without a name is skipped, whatever else it holds.
    await page.getByRole("button", { name: "+ Add Grantor" }).click();
    await fillParty(page, "Grantor", 2, { city: "Nowhere", zip: "00000" });

    await page.getByRole("button", { name: "+ Add Trustee" }).click();
    await fillParty(page, "Trustee", 1, { name: "Ben Okafor", role: "successor", phone: "5559876543" });
    await page.getByRole("button", { name: "+ Add Beneficiary" }).click();
    await fillParty(page, "Beneficiary", 1, { name: "Cleo Rivera", percentage: "60" });
    await page.getByRole("button", { name: "+ Add Beneficiary" }).click();
    await fillParty(page, "Beneficiary", 2, { name: "Dev Rivera", percentage: "40" });
    await page.getByLabel("Beneficiary 2 percentage", { exact: true }).fill("");
    await page.getByRole("button", { name: "+ Add Trust Protector" }).click();
    await fillParty(page, "Trust protector", 1, { name: "Eve Stone", email: "EVE@stone.org" });
    // An entry added and removed again leaves nothing behind.
    await page.getByRole("button", { name: "+ Add Trust Protector" }).click();
    await fillParty(page, "Trust protector", 2, { name: "Gone Again" });
    await page.getByRole("button", { name: "Remove Trust protector 2" }).click();
    assert.deepEqual(await seriousViolations(page), []);
    await screenshot(page, "e2e-wizard-step2");
    await page.getByRole("button", { name: "Switch to Dark Mode" }).click();
    await page.setViewportSize({ width: 800, height: 600 });
    await screenshot(page, "e2e-wizard-step2-dark-800");
    assert.deepEqual(await seriousViolations(page), [], "dark mode");
    await page.getByRole("button", { name: "Switch to Light Mode" }).click();
    await page.setViewportSize({ width: 1200, height: 800 });

    await next(page).click();
    const panel = page.locator('[data-panel="trust-document"]');
    await panel.waitFor();
    const [trust] = await bridge.command("get_trusts");
    assert.equal(await panel.getAttribute("data-trust-id"), trust.id);
    assert.deepEqual(
      await bridge.command("get_trusts").then((all) => all.map((t) => t.name)),
      ["The Rivera Family Trust"],
    );
    const stored = await bridge.command("get_trust", { id: trust.id });
    assert.deepEqual(
      [stored.name, stored.type, stored.state, stored.effective_date, stored.is_draft],
      ["The Rivera Family Trust", "revocable", "CA", "2026-03-05", true],
    );
    assert.equal(await bridge.command("get_trust_tax_id", { trustId: trust.id }), "98-7654321");
    let entities = await bridge.command("get_entities", { trustId: trust.id });
    const pick = (row, keys) => Object.fromEntries(keys.map((k) => [k, row[k]]));
    const contact = ["name", "email", "phone", "address", "city", "state", "zip"];
    assert.deepEqual(entities.grantors.map((g) => pick(g, contact)), [
      { name: "Ana Rivera", email: "ana.rivera@example.com", phone: "+1 (555) 123-4567", address: "1 Main St", city: "Fresno", state: "CA", zip: "93650" },
    ]);
    assert.deepEqual(entities.trustees.map((t) => pick(t, ["name", "role", "phone", "email"])), [
      { name: "Ben Okafor", role: "successor", phone: "(555) 987-6543", email: "" },
    ]);
    const beneficiaries = (list) =>
      list.map((b) => pick(b, ["name", "percentage", "is_primary"])).sort((a, b) => a.name.localeCompare(b.name));
    assert.deepEqual(beneficiaries(entities.beneficiaries), [
      { name: "Cleo Rivera", percentage: 60, is_primary: true },
      { name: "Dev Rivera", percentage: 0, is_primary: true },
    ]);
    assert.deepEqual(entities.trust_protectors.map((p) => pick(p, ["name", "email"])), [
      { name: "Eve Stone", email: "eve@stone.org" },
    ]);
    await screenshot(page, "e2e-wizard-step3");

    // Back, change one party, add one, empty the name of another: Next changes that same trust.
    await page.getByRole("button", { name: "Back" }).click();
    await page.getByLabel("Beneficiary 2 percentage", { exact: true }).fill("25");
    await page.getByRole("button", { name: "+ Add Trustee" }).click();
    await fillParty(page, "Trustee", 2, { name: "Fay Lin" });
    await page.getByLabel("Trust protector 1 name", { exact: true }).fill("");
    await next(page).click();
    await panel.waitFor();
    assert.deepEqual((await bridge.command("get_trusts")).map((t) => t.id), [trust.id], "no second trust");
    assert.equal(await bridge.command("get_trust_tax_id", { trustId: trust.id }), "98-7654321");
    entities = await bridge.command("get_entities", { trustId: trust.id });
    assert.deepEqual(entities.grantors.map((g) => g.name), ["Ana Rivera"]);
    assert.deepEqual(entities.trustees.map((t) => t.name).sort(), ["Ben Okafor", "Fay Lin"]);
    assert.deepEqual(beneficiaries(entities.beneficiaries), [
      { name: "Cleo Rivera", percentage: 60, is_primary: true },
      { name: "Dev Rivera", percentage: 25, is_primary: true },
    ]);
    assert.deepEqual(entities.trust_protectors, []);

    // Back twice to the facts: a changed name reaches the same trust.
    await page.getByRole("button", { name: "Back" }).click();
    await page.getByRole("button", { name: "Back" }).click();
    await page.getByLabel("Trust Name").fill("The Rivera Trust");
    await next(page).click();
    await next(page).click();
    await panel.waitFor();
    assert.deepEqual((await bridge.command("get_trusts")).map((t) => [t.id, t.name]), [[trust.id, "The Rivera Trust"]]);

    await page.getByRole("button", { name: "Save & Complete Trust" }).click();
    await page.waitForURL((url) => url.pathname === "/trusts");
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// The page's request is sent on to the back end with another trust id, which the back end
// refuses with its own text.
async function refuse(page, command, predicate) {
  await page.route(`**/invoke/${command}`, async (route) => {
    const args = JSON.parse(route.request().postData());
    if (!predicate(args)) return route.continue();
    return route.continue({ postData: JSON.stringify({ ...args, trustId: "no-such-trust" }) });
  });
}

test("a party and a tax id that the back end refuses are named in an error; the rest is still made", async () => {
  await deleteAllTrusts();
  const probe = (await bridge.command("create_trust", { name: "probe", trustType: "living", state: "CA" })).id;
  await bridge.command("delete_trust", { id: probe });
  const partyRefusal = await bridge
    .command("create_entity", { entityType: "trustee", trustId: "no-such-trust", name: "x", data: {} })
    .then(() => null, (error) => error);
  const taxIdRefusal = await bridge
    .command("set_trust_tax_id", { trustId: "no-such-trust", taxId: "12-3456789" })
    .then(() => null, (error) => error);
  assert.ok(partyRefusal && taxIdRefusal, "the back end refuses both for an unknown trust");

  const { context, page, errors } = await openPage(browser, bridge.base, "/trusts/new");
  try {
    await refuse(page, "create_entity", (args) => args.name === "Refused Person");
    await refuse(page, "set_trust_tax_id", () => true);
    await fillBasics(page, { name: "Refusal Trust", type: "Irrevocable Trust", state: "NV" });
    await page.getByLabel("Tax Identification Number", { exact: true }).pressSequentially("123456789");
    await next(page).click();
    await page.getByRole("button", { name: "+ Add Trustee" }).click();
    await fillParty(page, "Trustee", 1, { name: "Refused Person" });
    await page.getByRole("button", { name: "+ Add Trustee" }).click();
    await fillParty(page, "Trustee", 2, { name: "After Refusal" });
    await next(page).click();

    const dialog = page.getByRole("alertdialog", { name: "Error" });
    await dialog.waitFor();
    assert.equal(
      await dialog.locator("p").textContent(),
      `Failed to save tax ID: ${taxIdRefusal}\nFailed to save trustee "Refused Person": ${partyRefusal}`,
    );
    await screenshot(page, "e2e-wizard-refused");
    await dialog.getByRole("button", { name: "OK" }).click();
    await page.locator('[data-panel="trust-document"]').waitFor();
    const [trust] = await bridge.command("get_trusts");
    assert.equal(await bridge.command("get_trust_tax_id", { trustId: trust.id }), null);
    let entities = await bridge.command("get_entities", { trustId: trust.id });
    assert.deepEqual(entities.trustees.map((t) => t.name), ["After Refusal"]);

    // Once the back end takes them, Back and Next store what was refused, and only that.
    await page.unrouteAll();
    await page.getByRole("button", { name: "Back" }).click();
    await next(page).click();
    await page.locator('[data-panel="trust-document"]').waitFor();
    assert.equal(await dialog.count(), 0);
    assert.equal((await bridge.command("get_trusts")).length, 1);
    assert.equal(await bridge.command("get_trust_tax_id", { trustId: trust.id }), "12-3456789");
    entities = await bridge.command("get_entities", { trustId: trust.id });
    assert.deepEqual(entities.trustees.map((t) => t.name).sort(), ["After Refusal", "Refused Person"]);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("a refused trust keeps the wizard on step 2 with every entry, and Next can be pressed again", async () => {
  await deleteAllTrusts();
  const { context, page, errors } = await openPage(browser, bridge.base, "/trusts/new");
  try {
    // A type that is no text is refused by the command's argument decoding, with its own text.
    await page.route("**/invoke/create_trust", (route) =>
      route.continue({ postData: JSON.stringify({ ...JSON.parse(route.request().postData()), trustType: 7 }) }),
    );
    await fillBasics(page, { name: "Second Try Trust" });
    await next(page).click();
    await page.getByRole("button", { name: "+ Add Grantor" }).click();
    await fillParty(page, "Grantor", 1, { name: "Gil Moss" });
    await next(page).click();
    const dialog = page.getByRole("alertdialog", { name: "Error" });
    await dialog.waitFor();
    assert.match(await dialog.locator("p").textContent(), /^Failed to create trust: .*invalid args.*trustType/);
    await dialog.getByRole("button", { name: "OK" }).click();
    assert.match(await stepOf(page), /Step 2/);
    assert.equal(await page.getByLabel("Grantor 1 name", { exact: true }).inputValue(), "Gil Moss");
    assert.deepEqual(await bridge.command("get_trusts"), []);

    await page.unrouteAll();
    await next(page).click();
    await page.locator('[data-panel="trust-document"]').waitFor();
    const [trust] = await bridge.command("get_trusts");
    assert.equal(trust.name, "Second Try Trust");
    assert.deepEqual((await bridge.command("get_entities", { trustId: trust.id })).grantors.map((g) => g.name), ["Gil Moss"]);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// The clause configuration as stored: [clause id, included] in order.
async function clauseList(trustId) {
  const stored = JSON.parse(JSON.parse(await bridge.command("get_trust_clause_configs", { trustId })).clauses);
  return stored.map((item) => [item.clause_id, item.is_included]);
}

// What a trust of the type made afresh through the command gets.
async function freshClauses(trustType) {
  const probe = await bridge.command("create_trust", { name: "probe", trustType, state: "CA" });
  const list = await clauseList(probe.id);
  await bridge.command("delete_trust", { id: probe.id });
  return list;
}

const REVOCABLE = "This Trust shall be revocable by the Grantor";
const IRREVOCABLE = "This Trust shall be irrevocable";

// In step 3: one clause ticked in the clause editor, as the user changes the clauses.
async function includeTrusteeAppointment(page) {
  const panel = page.locator('[data-panel="trust-document"]');
  await panel.getByRole("button", { name: "+/- Clauses" }).click();
  const modal = page.locator('[data-modal="clause-editor"]');
  await modal.getByRole("tab", { name: "Trustee", exact: true }).click();
  await modal.locator('li[data-clause="trustee_appointment"]').getByRole("checkbox").check();
  await modal.locator('[data-sync="saved"]').getByText("Synced").waitFor();
  await modal.getByRole("button", { name: "Done" }).click();
  await modal.waitFor({ state: "detached" });
}

test("Back to another type: the trust gets that type's clauses and terms, and step 3 says the old changes went", async () => {
  await deleteAllTrusts();
  const { context, page, errors } = await openPage(browser, bridge.base, "/trusts/new");
  try {
    await fillBasics(page, { name: "Type Change Trust", type: "Living Trust" });
    await page.getByLabel(/^Effective Date/).fill("2026-04-01");
    await page.getByLabel("Tax Identification Number", { exact: true }).pressSequentially("123456789");
    await next(page).click();
    await page.getByRole("button", { name: "+ Add Grantor" }).click();
    await fillParty(page, "Grantor", 1, { name: "Lena Ortiz", email: "lena@example.com" });
    await next(page).click();
    await page.locator('[data-panel="trust-document"]').waitFor();
    const [living] = await bridge.command("get_trusts");
    assert.equal(living.type, "living");
    assert.match(await bridge.command("generate_terms_command", { trustId: living.id }), new RegExp(REVOCABLE));
    await includeTrusteeAppointment(page);

    // Back to step 1, Irrevocable, and on through both steps again.
    await page.getByRole("button", { name: "Back" }).click();
    await page.getByRole("button", { name: "Back" }).click();
    await page.getByRole("button", { name: /^Irrevocable Trust/ }).click();
    await next(page).click();
    await next(page).click();
    const notice = page.getByRole("status").filter({ hasText: "The trust type changed" });
    await notice.waitFor();
    assert.equal(
      (await notice.textContent()).replace(/\s+/g, " ").trim(),
      "The trust type changed from Living Trust to Irrevocable Trust, so its clauses were reset to that type's defaults. The clause changes made for the Living Trust were not kept.",
    );
    await screenshot(page, "e2e-wizard-type-changed");
    await page.getByRole("button", { name: "Switch to Dark Mode" }).click();
    await screenshot(page, "e2e-wizard-type-changed-dark");
    assert.deepEqual(await seriousViolations(page), [], "dark mode");
    await page.getByRole("button", { name: "Switch to Light Mode" }).click();

    const trusts = await bridge.command("get_trusts");
    assert.equal(trusts.length, 1, "the trust made before is gone");
    const [trust] = trusts;
    assert.equal(await page.locator('[data-panel="trust-document"]').getAttribute("data-trust-id"), trust.id);
    assert.deepEqual([trust.name, trust.type, trust.state, trust.effective_date], ["Type Change Trust", "irrevocable", "CA", "2026-04-01"]);
    assert.deepEqual(await clauseList(trust.id), await freshClauses("irrevocable"));
    const generated = await bridge.command("generate_terms_command", { trustId: trust.id });
    assert.doesNotMatch(generated, new RegExp(REVOCABLE));
    assert.match(generated, new RegExp(IRREVOCABLE));
    const stored = (await bridge.command("get_trust", { id: trust.id })).terms;
    assert.doesNotMatch(stored ?? "", new RegExp(REVOCABLE), "no stored terms of the old type");
    assert.equal(await bridge.command("get_trust_tax_id", { trustId: trust.id }), "12-3456789");
    assert.deepEqual((await bridge.command("get_entities", { trustId: trust.id })).grantors.map((g) => [g.name, g.email]), [["Lena Ortiz", "lena@example.com"]]);

    // The same road without a clause change says nothing about clauses.
    await page.getByRole("button", { name: "Back" }).click();
    await page.getByRole("button", { name: "Back" }).click();
    await page.getByRole("button", { name: /^Revocable Trust/ }).click();
    await next(page).click();
    await next(page).click();
    await page.locator('[data-panel="trust-document"]').waitFor();
    const [revocable] = await bridge.command("get_trusts");
    assert.equal(revocable.type, "revocable");
    assert.deepEqual(await clauseList(revocable.id), await freshClauses("revocable"));
    assert.equal(await notice.count(), 0);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("Back to empty the effective date: the trust is stored without one and keeps its clauses", async () => {
  await deleteAllTrusts();
  const { context, page, errors } = await openPage(browser, bridge.base, "/trusts/new");
  try {
    await fillBasics(page, { name: "Dated Trust", type: "Living Trust" });
    await page.getByLabel(/^Effective Date/).fill("2026-04-01");
    await next(page).click();
    await page.getByRole("button", { name: "+ Add Beneficiary" }).click();
    await fillParty(page, "Beneficiary", 1, { name: "Cy Dunn", percentage: "100" });
    await next(page).click();
    await page.locator('[data-panel="trust-document"]').waitFor();
    await includeTrusteeAppointment(page);
    const [dated] = await bridge.command("get_trusts");
    assert.equal(dated.effective_date, "2026-04-01");
    assert.match(await bridge.command("generate_terms_preview_command", { trustId: dated.id }), /2026-04-01/);
    const chosen = await clauseList(dated.id);

    await page.getByRole("button", { name: "Back" }).click();
    await page.getByRole("button", { name: "Back" }).click();
    await page.getByLabel(/^Effective Date/).fill("");
    await next(page).click();
    await next(page).click();
    await page.locator('[data-panel="trust-document"]').waitFor();
    const trusts = await bridge.command("get_trusts");
    assert.equal(trusts.length, 1);
    const [trust] = trusts;
    assert.deepEqual([trust.name, trust.type, trust.effective_date], ["Dated Trust", "living", null]);
    assert.deepEqual(await clauseList(trust.id), chosen, "the clauses chosen before are kept");
    assert.equal(await page.getByRole("status").filter({ hasText: "The trust type changed" }).count(), 0);
    assert.doesNotMatch(await bridge.command("generate_terms_preview_command", { trustId: trust.id }), /2026-04-01/);
    assert.deepEqual(
      (await bridge.command("get_entities", { trustId: trust.id })).beneficiaries.map((b) => [b.name, b.percentage]),
      [["Cy Dunn", 100]],
    );
    // Step 1 shows what is stored: no date.
    await page.getByRole("button", { name: "Back" }).click();
    await page.getByRole("button", { name: "Back" }).click();
    assert.equal(await page.getByLabel(/^Effective Date/).inputValue(), "");
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
