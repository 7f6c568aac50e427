// The amendment screens in headless Chromium against scripts/bridge: list, creation, the detail
// page with status, clauses and signatures, promotion and deletion, and failures shown.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, openPage, screenshot, skipLock, startBridge } from "./harness.mjs";
import { eventually, openPanel, storedTerms } from "./panel-support.mjs";

let bridge;
let browser;
let trustId;

before(async () => {
  bridge = await startBridge();
  browser = await launchBrowser();
  await skipLock(bridge);
  ({ id: trustId } = await bridge.command("create_trust", {
    name: "Harrow Family Trust",
    trustType: "revocable",
    state: "CA",
    effectiveDate: "2026-01-15",
  }));
});

after(async () => {
  await browser?.close();
  await bridge?.stop();
});

const detailOf = async (amendmentId) => JSON.parse(await bridge.command("get_amendment_detail", { amendmentId }));

test("the whole road: empty list, creation, status, clauses, signatures, promotion, deletion", async () => {
  // The page's local date is still 31 December while the UTC date is already 1 January.
  const { context, page, errors } = await openPage(browser, bridge.base, `/trust/${trustId}/amendments`, {
    clock: true,
    time: new Date("2027-01-01T03:30:00Z"),
    timezoneId: "America/Los_Angeles",
  });
  try {
    await page.getByText("No amendments yet. Create your first amendment.").waitFor();
    await screenshot(page, "e2e-amendments-empty");
    await page.getByRole("link", { name: "New Amendment" }).click();
    await page.getByRole("heading", { name: "Create Amendment" }).waitFor();

    const create = page.getByRole("button", { name: "Create Amendment" });
    await page.getByLabel("Name *").fill("   ");
    assert.equal(await create.isDisabled(), true);
    await page.getByLabel("Name *").fill("  First Amendment  ");
    await page.getByLabel("Description").fill("Adds a gift to the library");
    await page.getByLabel("Effective Date").fill("2027-02-01");
    await create.click();

    await page.waitForURL(/\/trust\/[^/]+\/amendments\/[0-9a-f-]{36}$/);
    const amendmentId = page.url().split("/").pop();
    await page.getByText("Amendment Clauses (0)").waitFor();
    assert.equal(await page.getByLabel("Status").inputValue(), "draft");
    const [listed] = JSON.parse(await bridge.command("get_amendments", { trustId }));
    assert.deepEqual([listed.name, listed.description, listed.effective_date, listed.status], [
      "  First Amendment  ", "Adds a gift to the library", "2027-02-01", "draft",
    ]);

    await page.getByLabel("Status").selectOption("signed");
    await page.waitForFunction(() => document.querySelector("#amendment-status").value === "signed");
    assert.equal((await detailOf(amendmentId)).amendment.status, "signed");

    // A blank clause is not sent; a clause is added with its line breaks, left out of the terms.
    await page.getByRole("button", { name: "Add Clause" }).click();
    await page.getByLabel("New clause text").fill("The Trustee shall give $5,000\nto the town library.");
    await page.getByRole("button", { name: "Add Clause" }).click();
    await page.getByText("Amendment Clauses (1)").waitFor();
    assert.equal(await page.getByLabel("New clause text").inputValue(), "");
    assert.equal(await page.getByText("Included in Terms").count(), 0);

    assert.equal(await page.getByLabel("Signed date").inputValue(), "2027-01-01");
    await page.getByLabel("Signer name").fill("Eleanor Harrow");
    await page.getByLabel("Signer type").selectOption("witness");
    await page.getByLabel("Signed date").fill("2027-01-05");
    await page.getByLabel("Notes").fill("Signed at the office");
    await page.getByRole("button", { name: "Add Signature" }).click();
    await page.getByText("Eleanor Harrow").waitFor();
    assert.deepEqual(
      [await page.getByLabel("Signer name").inputValue(), await page.getByLabel("Notes").inputValue()],
      ["", ""],
    );
    assert.equal(await page.getByLabel("Signer type").inputValue(), "witness");
    assert.equal(await page.getByLabel("Signed date").inputValue(), "2027-01-05");
    await page.getByLabel("Signer name").fill("Thomas Harrow");
    await page.getByRole("button", { name: "Add Signature" }).click();
    await page.getByText("Thomas Harrow").waitFor();
    await page.getByText("witness - 2027-01-05 - Signed at the office").waitFor();

    const detail = await detailOf(amendmentId);
    assert.deepEqual(
      detail.clauses.map((c) => [c.clause_id, c.action, c.original_text, c.new_text, c.is_included_in_terms]),
      [["", "add", null, "The Trustee shall give $5,000\nto the town library.", false]],
    );
    assert.deepEqual(
      detail.signatures.map((s) => [s.signer_name, s.signer_type, s.signed_date, s.notes]).sort(),
      [["Eleanor Harrow", "witness", "2027-01-05", "Signed at the office"], ["Thomas Harrow", "witness", "2027-01-05", null]],
    );

    // Ticking the clause for the terms (the clause editor's command) shows the badge.
    await bridge.command("toggle_amendment_clause_in_terms", { clauseId: detail.clauses[0].id, isIncluded: true });
    await page.reload();
    await page.getByText("Included in Terms").waitFor();
    await screenshot(page, "e2e-amendment-detail");

    await page.getByRole("button", { name: "Promote to Global" }).click();
    await page.getByText("Clause promoted to global templates").waitFor();
    const promoted = (await bridge.command("get_templates")).filter(
      (t) => t.default_terms === "The Trustee shall give $5,000\nto the town library.",
    );
    assert.equal(promoted.length, 1);
    await page.clock.runFor(3000);
    assert.equal(await page.getByText("Clause promoted to global templates").count(), 0);
    await page.getByRole("button", { name: "Promote to Global" }).click();
    await page.getByRole("button", { name: "OK" }).click();
    assert.equal((await bridge.command("get_templates")).filter((t) => t.id === promoted[0].id).length, 1);

    await page.getByRole("button", { name: "Back" }).click();
    await page.locator("h2", { hasText: "Amendments" }).waitFor();
    await page.getByText("Status: signed").waitFor();
    await page.getByText("Effective: 2027-02-01").waitFor();
    await screenshot(page, "e2e-amendments-list");

    // Cancel keeps it; confirming removes it with its clauses and signatures.
    await page.getByRole("button", { name: "Delete   First Amendment  " }).click();
    await page.getByRole("button", { name: "Cancel" }).click();
    assert.equal(JSON.parse(await bridge.command("get_amendments", { trustId })).length, 1);
    await page.getByRole("button", { name: "Delete   First Amendment  " }).click();
    await page.getByRole("alertdialog").getByText("Delete this amendment?").waitFor();
    await page.getByRole("button", { name: "Confirm" }).click();
    await page.getByText("No amendments yet. Create your first amendment.").waitFor();
    assert.deepEqual(JSON.parse(await bridge.command("get_amendments", { trustId })), []);
    assert.equal(await bridge.command("get_amendment_count", { trustId }), 0);
    await assert.rejects(detailOf(amendmentId));
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("failing commands show their text and keep what was typed", async () => {
  const { id: amendmentId } = await bridge.command("create_amendment", {
    trustId,
    name: "Second Amendment",
    description: null,
    effectiveDate: null,
  });
  const { context, page } = await openPage(browser, bridge.base, `/trust/${trustId}/amendments/${amendmentId}`);
  try {
    await page.getByRole("heading", { name: "Second Amendment" }).waitFor();
    await page.getByText("Not set").waitFor();
    // The amendment disappears behind the page's back.
    await bridge.command("delete_amendment", { amendmentId });

    await page.getByLabel("New clause text").fill("A clause that cannot be stored");
    await page.getByRole("button", { name: "Add Clause" }).click();
    const alert = page.getByRole("alert");
    await alert.waitFor();
    const shown = (await alert.textContent()).replace(/×$/, "");
    assert.ok(shown.length > 0);
    assert.equal(await page.getByLabel("New clause text").inputValue(), "A clause that cannot be stored");

    // Gone for good: the command's text and Retry, and nothing offered to add to it.
    await page.reload();
    const failed = page.locator("[data-load-failed]");
    await failed.getByRole("button", { name: "Retry" }).waitFor();
    assert.ok((await failed.locator("p").textContent()).length > 0);
    assert.equal(await page.getByRole("button", { name: "Add Clause" }).count(), 0);
    assert.equal(await page.getByText("Amendment Clauses (0)").count(), 0);
    await screenshot(page, "e2e-amendment-missing");
    await page.getByRole("button", { name: "Back" }).click();
    await page.waitForURL((url) => url.pathname === `/trust/${trustId}/amendments`);
  } finally {
    await context.close();
  }
});

test("a clause ticked in the clause editor shows as included and the terms then hold it", async () => {
  const { id: amendmentId } = await bridge.command("create_amendment", {
    trustId,
    name: "Library Amendment",
    description: null,
    effectiveDate: null,
  });
  const clauseText = "The Trustee shall fund the reading room of the town library.";
  await bridge.command("add_amendment_clause", {
    amendmentId, clauseId: "", action: "add", originalText: null, newText: clauseText, isIncludedInTerms: false,
  });

  const opened = await openPanel(browser, bridge, trustId);
  try {
    await opened.panel.getByRole("button", { name: "+/- Clauses" }).click();
    const modal = opened.page.locator('[data-modal="clause-editor"]');
    await modal.getByRole("tab", { name: "Amendment Clauses", exact: true }).click();
    // The box follows the stored state, so it turns once the toggle has been saved.
    const include = modal.getByRole("checkbox", { name: "Include Library Amendment" });
    await include.click();
    await eventually("the box ticked", () => include.isChecked());
    await eventually("the terms with the amendment clause", async () => (await storedTerms(bridge, trustId))?.includes(clauseText));
    await modal.getByRole("button", { name: "Done" }).click();
  } finally {
    await opened.context.close();
  }

  const { context, page } = await openPage(browser, bridge.base, `/trust/${trustId}/amendments/${amendmentId}`);
  try {
    await page.getByText(clauseText).waitFor();
    await page.getByText("Included in Terms").waitFor();
    const [clause] = (await detailOf(amendmentId)).clauses;
    assert.equal(clause.is_included_in_terms, true);
  } finally {
    await context.close();
  }
});
