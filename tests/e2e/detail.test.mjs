// The trust detail page in headless Chromium against scripts/bridge: the overview and its status,
// the tax id editor, the effective date, masks on the cards, the page error on every tab, and
// moving between two trusts.

import { test } from "node:test";
import assert from "node:assert/strict";
import { openPage, pageSuite, pauseClock, screenshot } from "./harness.mjs";
import { addEntity, entities, failCommand, holdCommand, makeTrust, moveTo, recordCalls } from "./trust-fixture.mjs";

const suite = pageSuite();
const { bridge, withPage } = suite;

// The pause after which a typed effective date is stored (frontend/src/screens/detail/TaxIdTab.tsx).
const DATE_PAUSE_MS = 1500;

const tab = (page, title) => page.getByRole("button", { name: new RegExp(`^(\\S+ )?${title}\\s*\\d+ items$`) });

test("overview: the facts, quick stats, terms summary and the status button", async () => {
  const trust = await makeTrust(bridge, { name: "Birch Trust", trustType: "special_needs", state: null, effectiveDate: "2026-03-01" });
  await addEntity(bridge, trust.id, "beneficiary", "Ann Lee", { email: "ann@example.com", phone: "(555) 123-4567" });
  await addEntity(bridge, trust.id, "document", "Deed", { type: "uploaded" });
  await bridge.command("update_trust_terms", { trustId: trust.id, terms: "T".repeat(501) });

  await withPage(`/trusts/${trust.id}`, async (page) => {
    await page.getByRole("heading", { name: "Birch Trust", level: 1 }).waitFor();
    const fact = (heading) => page.getByRole("heading", { name: heading, exact: true }).locator("xpath=following-sibling::div[1]");
    assert.equal(await fact("Trust Type").textContent(), "Special Needs Trust");
    assert.equal(await fact("State").textContent(), "Not specified");
    // A calendar date is shown as that day in the page's own time zone.
    assert.equal(await fact("Effective Date").textContent(), await page.evaluate(() => new Date(2026, 2, 1).toLocaleDateString()));
    assert.equal(await fact("Status").textContent(), "DraftActivate");
    assert.equal(await page.getByTestId("terms-summary-text").textContent(), `${"T".repeat(500)}...`);
    const stats = await page.getByRole("definition").allTextContents();
    assert.deepEqual(stats, ["1", "0", "0", "0", "0", "0"]);
    assert.equal(await tab(page, "Documents").textContent(), "📄Documents1 items");
    assert.equal(await tab(page, "Terms").textContent(), "📄Terms1 items");
    await screenshot(page, "e2e-detail-overview");

    await page.getByRole("button", { name: "Activate" }).click();
    await page.getByRole("button", { name: "Mark Draft" }).waitFor();
    assert.equal((await bridge.command("get_trust", { id: trust.id })).is_draft, false);
    assert.equal(await fact("Status").textContent(), "ActiveMark Draft");

    await page.getByRole("button", { name: "View Full Terms" }).click();
    await page.locator("h2", { hasText: "Trust Document" }).waitFor();
    assert.equal(await page.locator('[data-panel="trust-document"]').getAttribute("data-trust-id"), trust.id);
    await page.getByLabel("Mark as Notarized").click();
    await page.getByText("✓ Notarized").waitFor();
    assert.equal(await page.getByLabel("Mark as Notarized").isChecked(), true);
    assert.equal((await bridge.command("get_trust", { id: trust.id })).terms_notarized, true);
  });
});

test("tax id: add in SSN mode, edit in EIN mode, masks, format errors, clear", async () => {
  const trust = await makeTrust(bridge, { name: "Cedar Trust" });
  await withPage(`/trusts/${trust.id}`, async (page) => {
    await tab(page, "Tax ID").click();
    const value = page.getByTestId("tax-id-value");
    assert.equal(await value.textContent(), "Not set");
    await page.getByRole("button", { name: "Add Tax ID" }).click();
    assert.equal(await page.getByLabel("SSN (XXX-XX-XXXX)").isChecked(), true);
    const input = page.getByLabel("Tax ID", { exact: true });
    await input.pressSequentially("123456789");
    assert.equal(await input.inputValue(), "123-45-6789");
    await page.getByRole("button", { name: "Save" }).click();
    await page.getByRole("button", { name: "Edit" }).waitFor();
    assert.equal(await bridge.command("get_trust_tax_id", { trustId: trust.id }), "123-45-6789");
    assert.equal(await value.textContent(), "*******6789");
    assert.equal(await tab(page, "Tax ID").textContent(), "🔢Tax ID1 items");

    // Edit on a stored SSN opens in SSN mode with an empty input.
    await page.getByRole("button", { name: "Edit" }).click();
    assert.equal(await page.getByLabel("SSN (XXX-XX-XXXX)").isChecked(), true);
    assert.equal(await input.inputValue(), "");
    await page.getByLabel("EIN (XX-XXXXXXX)").check();
    assert.equal(await input.getAttribute("placeholder"), "12-3456789");
    await input.pressSequentially("12345");
    assert.equal(await input.inputValue(), "12-345");
    await page.getByRole("button", { name: "Save" }).click();
    await page.getByText("Invalid format (EIN: XX-XXXXXXX, SSN: XXX-XX-XXXX)").waitFor();
    assert.equal(await input.getAttribute("aria-invalid"), "true");
    assert.equal(await bridge.command("get_trust_tax_id", { trustId: trust.id }), "123-45-6789");
    await input.press("End");
    await input.pressSequentially("67890");
    assert.equal(await input.inputValue(), "12-3456789");
    assert.equal(await page.getByText("Invalid format").count(), 0);
    await page.getByRole("button", { name: "Save" }).click();
    await page.getByRole("button", { name: "Edit" }).waitFor();
    assert.equal(await bridge.command("get_trust_tax_id", { trustId: trust.id }), "12-3456789");
    assert.equal(await value.textContent(), "******6789");
    await page.getByRole("button", { name: "Toggle reveal of Tax ID" }).click();
    assert.equal(await value.textContent(), "12-3456789");

    // Edit on a stored EIN opens in EIN mode, and the reveal is off again afterwards.
    await page.getByRole("button", { name: "Edit" }).click();
    assert.equal(await page.getByLabel("EIN (XX-XXXXXXX)").isChecked(), true);
    await page.getByRole("button", { name: "Cancel" }).click();
    assert.equal(await value.textContent(), "******6789");
    await page.getByRole("button", { name: "Edit" }).click();
    await page.getByRole("button", { name: "Clear" }).click();
    await page.getByRole("button", { name: "Add Tax ID" }).waitFor();
    assert.equal(await bridge.command("get_trust_tax_id", { trustId: trust.id }), null);
  });
});

test("effective date: typed digit by digit it is stored once; emptied it shows the stored date", async () => {
  const trust = await makeTrust(bridge, { name: "Elm Trust" });
  await withPage(`/trusts/${trust.id}`, async (page) => {
    await tab(page, "Tax ID").click();
    const calls = await recordCalls(page, "update_trust");
    const input = page.getByRole("textbox", { name: "Effective Date" });
    await input.focus();
    // The input's fields run month, day, year in this locale.
    await page.keyboard.type("03012026", { delay: 30 });
    await page.waitForTimeout(300);
    await input.blur();
    await page.waitForTimeout(300);
    assert.deepEqual(calls.map((call) => call.args), [{ id: trust.id, effectiveDate: "2026-03-01" }]);
    assert.equal((await bridge.command("get_trust", { id: trust.id })).effective_date, "2026-03-01");

    await input.fill("");
    await input.blur();
    assert.equal(await input.inputValue(), "2026-03-01");
    assert.equal(calls.length, 1);
    assert.equal((await bridge.command("get_trust", { id: trust.id })).effective_date, "2026-03-01");
    await page.getByRole("button", { name: /Back/ }).waitFor();
  }, { viewport: { width: 1200, height: 800 } });
});

test("effective date typed over a stored one: one write and one audit entry per edit, on leaving, on Enter or after a pause", async () => {
  const trust = await makeTrust(bridge, { name: "Larch Trust", effectiveDate: "2026-03-01" });
  const trustUpdates = async () =>
    (await bridge.command("get_audit_logs", { trustId: trust.id, limit: 100 })).filter(
      (entry) => entry.action === "update" && entry.entity_type === "trust",
    ).length;
  const storedDate = async () => (await bridge.command("get_trust", { id: trust.id })).effective_date;
  await withPage(`/trusts/${trust.id}`, async (page) => {
    await tab(page, "Tax ID").click();
    const input = page.getByRole("textbox", { name: "Effective Date" });
    assert.equal(await input.inputValue(), "2026-03-01");
    const calls = await recordCalls(page, "update_trust");
    // Only the test moves the page clock from here: typing takes real time, not the pause's.
    await pauseClock(page);
    // Month, day, then year in this locale: over a stored date every key gives a complete date.
    const typeOver = async (digits) => {
      await input.focus();
      await page.keyboard.type(digits, { delay: 20 });
      assert.equal(calls.length, written, "nothing is written while the date is typed");
    };
    let written = 0;
    const expectOneMore = async (day, how) => {
      written += 1;
      for (let i = 0; i < 50 && calls.length < written; i++) await page.waitForTimeout(100);
      await page.waitForTimeout(300);
      assert.deepEqual(calls.slice(written - 1).map((call) => call.args), [{ id: trust.id, effectiveDate: day }], how);
      assert.equal(await storedDate(), day, how);
      assert.equal(await trustUpdates(), written, `${how}: one audit entry`);
    };

    await typeOver("05172031");
    await input.blur();
    await expectOneMore("2031-05-17", "on leaving the field");

    await typeOver("06182032");
    await page.keyboard.press("Enter");
    await expectOneMore("2032-06-18", "on Enter");
    await input.blur();
    await page.waitForTimeout(300);
    assert.equal(calls.length, written, "leaving after Enter writes nothing more");

    await typeOver("07192033");
    await page.clock.runFor(DATE_PAUSE_MS - 100);
    await page.waitForTimeout(300);
    assert.equal(calls.length, written, "nothing before the pause is over");
    await page.clock.runFor(200);
    await expectOneMore("2033-07-19", "after a pause");
    await input.blur();
    await page.waitForTimeout(300);
    assert.equal(calls.length, written, "leaving after the pause writes nothing more");
    assert.equal(await input.inputValue(), "2033-07-19");

    // Typed back to the stored date: no write at all.
    await typeOver("07192033");
    await input.blur();
    await page.clock.runFor(DATE_PAUSE_MS * 2);
    await page.waitForTimeout(300);
    assert.equal(calls.length, written);
    assert.equal(await trustUpdates(), written);
  }, { clock: true });
});

test("effective date typed and then another tab chosen within the pause is still stored, once", async () => {
  const trust = await makeTrust(bridge, { name: "Rowan Trust", effectiveDate: "2026-03-01" });
  await withPage(`/trusts/${trust.id}`, async (page) => {
    await tab(page, "Tax ID").click();
    const calls = await recordCalls(page, "update_trust");
    await pauseClock(page);
    const input = page.getByRole("textbox", { name: "Effective Date" });
    await input.focus();
    await page.keyboard.type("09302030", { delay: 20 });
    // The card is pressed with the mouse: the field is left and the panel goes from the screen.
    await tab(page, "Trustees").click();
    for (let i = 0; i < 50 && calls.length < 1; i++) await page.waitForTimeout(100);
    await page.clock.runFor(DATE_PAUSE_MS * 2);
    await page.waitForTimeout(300);
    assert.deepEqual(calls.map((call) => call.args), [{ id: trust.id, effectiveDate: "2030-09-30" }]);
    assert.equal((await bridge.command("get_trust", { id: trust.id })).effective_date, "2030-09-30");
  }, { clock: true });
});

test("cards mask each contact field to its tail; one toggle reveals one field of one card", async () => {
  const trust = await makeTrust(bridge, { name: "Fir Trust" });
  await addEntity(bridge, trust.id, "grantor", "Gia Park", { email: "gia@example.com", phone: "(555) 123-4567", address: "123 Main Street" });
  await addEntity(bridge, trust.id, "grantor", "Hal Park", { email: "hal@example.com", address: "" });
  await addEntity(bridge, trust.id, "asset", "Savings", { type: "bank_account", account_number: "9876543210", value: 1999 });
  await withPage(`/trusts/${trust.id}`, async (page) => {
    await tab(page, "Grantors").click();
    const gia = page.getByRole("article", { name: "Gia Park" });
    const hal = page.getByRole("article", { name: "Hal Park" });
    const lines = (card) => card.locator("p").allTextContents();
    const masked = "👁️🗨️";
    assert.deepEqual(await lines(gia), [
      `Email:***********.com${masked}`,
      `Phone:**********4567${masked}`,
      `Address:*********Street${masked}`,
    ]);
    // An empty field shows no line at all.
    assert.deepEqual(await lines(hal), [`Email:***********.com${masked}`]);
    await gia.getByRole("button", { name: "Toggle reveal of Phone of Gia Park" }).click();
    assert.deepEqual(await lines(gia), [
      `Email:***********.com${masked}`,
      "Phone:(555) 123-4567👁️",
      `Address:*********Street${masked}`,
    ]);
    assert.deepEqual(await lines(hal), [`Email:***********.com${masked}`]);
    await screenshot(page, "e2e-detail-grantors");

    await tab(page, "Assets").click();
    const savings = page.getByRole("article", { name: "Savings" });
    assert.deepEqual(await lines(savings), ["Value: $19.99", `Account:******3210${masked}`]);
  });
});

test("asset cards show money with two decimals and the locale's grouping, in light and dark", async () => {
  const trust = await makeTrust(bridge, { name: "Money Trust" });
  await addEntity(bridge, trust.id, "asset", "House", { type: "real_estate", value: 185000000 });
  await addEntity(bridge, trust.id, "asset", "Tiny", { type: "other", value: 5 });
  const value = (page, name) => page.getByRole("article", { name }).locator("p", { hasText: "Value:" }).textContent();
  await withPage(`/trusts/${trust.id}`, async (page) => {
    await tab(page, "Assets").click();
    assert.equal(await value(page, "House"), "Value: $1,850,000.00");
    assert.equal(await value(page, "Tiny"), "Value: $0.05");

    // Typed in the form as the user would: 19.9 dollars is stored as 1990 cents.
    await page.getByRole("button", { name: "+ Add asset" }).click();
    await page.getByLabel("Name *").fill("Bike");
    await page.getByLabel("Value ($)").fill("19.9");
    await page.getByRole("button", { name: "Save" }).click();
    await page.getByRole("article", { name: "Bike" }).waitFor();
    assert.equal(await value(page, "Bike"), "Value: $19.90");
    const stored = (await entities(bridge, trust.id)).assets.find((asset) => asset.name === "Bike");
    assert.equal(stored.value, 1990);

    await screenshot(page, "e2e-detail-asset-money-light");
    await page.getByRole("button", { name: "Switch to Dark Mode" }).click();
    assert.equal(await value(page, "Bike"), "Value: $19.90");
    await screenshot(page, "e2e-detail-asset-money-dark");
  });
  // Grouping follows the page's locale.
  await withPage(`/trusts/${trust.id}`, async (page) => {
    await tab(page, "Assets").click();
    assert.equal(await value(page, "House"), "Value: $1.850.000,00");
  }, { locale: "de-DE" });
});

test("the page error shows on every tab, the terms and tax id tabs included", async () => {
  const trust = await makeTrust(bridge, { name: "Gum Trust" });
  await withPage(`/trusts/${trust.id}`, async (page) => {
    await failCommand(page, "update_trust_terms_notarized", "database is locked");
    await tab(page, "Terms").click();
    await page.getByLabel("Mark as Notarized").click();
    await page.getByRole("alert").getByText("database is locked").waitFor();
    for (const title of ["Tax ID", "Beneficiaries", "Meetings"]) {
      await tab(page, title).click();
      assert.equal(await page.getByRole("alert").textContent(), "database is locked");
    }
    assert.equal((await bridge.command("get_trust", { id: trust.id })).terms_notarized, false);

    await failCommand(page, "set_trust_tax_id", "disk I/O error");
    await tab(page, "Tax ID").click();
    await page.getByRole("button", { name: "Add Tax ID" }).click();
    await page.getByLabel("Tax ID", { exact: true }).pressSequentially("123456789");
    await page.getByRole("button", { name: "Save" }).click();
    await page.getByRole("alert").getByText("disk I/O error").waitFor();
    // The editor stays open with what was typed.
    assert.equal(await page.getByLabel("Tax ID", { exact: true }).inputValue(), "123-45-6789");
  });
});

test("two trusts: the second route never shows or edits the first trust's data", async () => {
  const first = await makeTrust(bridge, { name: "First Trust" });
  const second = await makeTrust(bridge, { name: "Second Trust" });
  const firstGrantor = await addEntity(bridge, first.id, "grantor", "Ida First", { email: "ida@example.com", phone: "(555) 111-2222" });
  await addEntity(bridge, second.id, "grantor", "Jo Second", { email: "jo@example.com", phone: "(555) 333-4444" });
  await bridge.command("set_trust_tax_id", { trustId: first.id, taxId: "12-3456789" });

  await withPage(`/trusts/${first.id}`, async (page) => {
    await page.getByRole("heading", { name: "First Trust", level: 1 }).waitFor();
    await tab(page, "Grantors").click();
    await page.getByRole("article", { name: "Ida First" }).getByRole("button", { name: "Edit" }).click();
    assert.equal(await page.getByLabel("Name *").inputValue(), "Ida First");

    // The second trust's answers are held: until they are in, the page shows no trust at all.
    const releaseTrust = await holdCommand(page, "get_trust");
    const releaseEntities = await holdCommand(page, "get_entities");
    await moveTo(page, `/trusts/${second.id}`);
    await page.getByText("Loading trust...").waitFor();
    assert.equal(await page.getByText("First Trust").count(), 0);
    assert.equal(await page.getByText("Ida First").count(), 0);
    releaseTrust();
    await page.getByRole("heading", { name: "Second Trust", level: 1 }).waitFor();
    // No count until the lists are in: not a zero that is not true.
    assert.equal(await page.locator('button[data-tab="Grantors"]').textContent(), "📝Grantors—");
    releaseEntities();
    await page.waitForFunction(() => document.body.textContent.includes("Grantors1 items"));
    await page.unrouteAll();

    // Fresh page state: overview, no form, no tax id of the first trust.
    await page.getByRole("heading", { name: "Quick Stats" }).waitFor();
    assert.equal(await tab(page, "Tax ID").textContent(), "🔢Tax ID0 items");
    await tab(page, "Grantors").click();
    assert.deepEqual(await page.getByRole("article").locator("h3").allTextContents(), ["Jo Second"]);
    assert.equal(await page.getByRole("form").count(), 0);
  });
  const [firstRead, secondRead] = [await entities(bridge, first.id), await entities(bridge, second.id)];
  assert.deepEqual(firstRead.grantors.map((g) => [g.id, g.name]), [[firstGrantor, "Ida First"]]);
  assert.deepEqual(secondRead.grantors.map((g) => g.name), ["Jo Second"]);
});

test("a late answer for the trust shown before does not replace this trust's lists", async () => {
  const first = await makeTrust(bridge, { name: "Late Trust" });
  const second = await makeTrust(bridge, { name: "Current Trust" });
  await addEntity(bridge, first.id, "trustee", "Kay Late", { email: "kay@example.com", phone: "(555) 123-4567", role: "primary" });
  await addEntity(bridge, second.id, "trustee", "Lou Now", { email: "lou@example.com", phone: "(555) 765-4321", role: "primary" });

  const opened = await openPage(suite.browser, bridge.base, "/trusts");
  const { page, context } = opened;
  try {
    await page.getByRole("heading", { name: "Trusts", level: 1 }).waitFor();
    const releaseFirst = await holdCommand(page, "get_entities", (args) => args.trustId === first.id);
    await moveTo(page, `/trusts/${first.id}`);
    await page.getByRole("heading", { name: "Late Trust", level: 1 }).waitFor();
    await moveTo(page, `/trusts/${second.id}`);
    await page.getByRole("heading", { name: "Current Trust", level: 1 }).waitFor();
    await tab(page, "Trustees").click();
    await page.getByRole("article", { name: "Lou Now" }).waitFor();
    releaseFirst();
    await page.waitForTimeout(500);
    assert.deepEqual(await page.getByRole("article").locator("h3").allTextContents(), ["Lou Now"]);
  } finally {
    await context.close();
  }
});

test("no serious or critical axe findings, and nothing cut off at 800x600, in light and dark", async () => {
  const { createRequire } = await import("node:module");
  const path = await import("node:path");
  const require = createRequire(path.join(process.env.KELDRAVINE_SOURCE_DIR, "frontend", "package.json"));
  const { default: AxeBuilder } = require("@axe-core/playwright");
  const trust = await makeTrust(bridge, { name: "Access Trust", effectiveDate: "2026-03-01" });
  await addEntity(bridge, trust.id, "grantor", "Gia Park", { email: "gia@example.com", phone: "(555) 123-4567", address: "12 Main St" });
  await addEntity(bridge, trust.id, "beneficiary", "Bo Park", { email: "bo@example.com", is_primary: false, conditions: "At 30" });
  await addEntity(bridge, trust.id, "asset", "Car", { type: "vehicle", value: 1500000 });
  await addEntity(bridge, trust.id, "meeting_minute", "Annual", { meeting_date: "2026-03-01T00:00:00.000Z", votes_for: 2 });
  await bridge.command("set_trust_tax_id", { trustId: trust.id, taxId: "12-3456789" });

  for (const viewport of [{ width: 1200, height: 800 }, { width: 800, height: 600 }]) {
    const opened = await openPage(suite.browser, bridge.base, `/trusts/${trust.id}`, { viewport });
    const { page } = opened;
    try {
      const findings = [];
      const scan = async (where) => {
        const result = await new AxeBuilder({ page }).analyze();
        for (const violation of result.violations) {
          if (["serious", "critical"].includes(violation.impact)) findings.push(`${where}: ${violation.id} ${violation.nodes.map((n) => n.target).join(" ")}`);
        }
        // Nothing wider than the page: no sideways scrolling.
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
        if (overflow > 0) findings.push(`${where}: ${overflow}px wider than the window`);
      };
      for (const mode of ["light", "dark"]) {
        if (mode === "dark") await page.getByRole("button", { name: "Switch to Dark Mode" }).click();
        await page.getByRole("heading", { name: "Quick Stats" }).waitFor();
        await page.waitForFunction(() => document.body.textContent.includes("Grantors1 items"));
        await scan(`${mode} overview`);
        await screenshot(page, `e2e-detail-overview-${viewport.width}-${mode}`);
        for (const [title, add] of [["Grantors", "+ Add grantor"], ["Beneficiaries", "+ Add Beneficiary"], ["Assets", "+ Add asset"], ["Meetings", "+ Add Meeting"], ["Documents", "+ Add document"], ["Trustees", "+ Add trustee"]]) {
          await tab(page, title).click();
          await page.getByRole("button", { name: add }).click();
          await scan(`${mode} ${title}`);
          await page.getByRole("button", { name: "Cancel" }).click();
        }
        await screenshot(page, `e2e-detail-trustees-${viewport.width}-${mode}`);
        await tab(page, "Tax ID").click();
        await page.getByRole("button", { name: "Edit" }).click();
        await scan(`${mode} tax id`);
        await screenshot(page, `e2e-detail-taxid-${viewport.width}-${mode}`);
        await page.getByRole("button", { name: "Cancel" }).click();
        await tab(page, "Assets").click();
        await page.getByRole("button", { name: "Transfer wording" }).click();
        await page.getByTestId("transfer-wording-text").waitFor();
        await scan(`${mode} wording dialog`);
        await screenshot(page, `e2e-detail-modal-${viewport.width}-${mode}`);
        await page.getByRole("button", { name: "Close", exact: true }).click();
        await tab(page, "Grantors").click();
        await page.getByRole("button", { name: "History" }).click();
        await page.getByRole("button", { name: "Restore" }).first().waitFor();
        await scan(`${mode} versions`);
        await screenshot(page, `e2e-detail-versions-${viewport.width}-${mode}`);
        await page.getByRole("link", { name: "Back to Trust" }).click();
      }
      assert.deepEqual(findings, []);
      assert.deepEqual(opened.errors, []);
    } finally {
      await opened.context.close();
    }
  }
});
