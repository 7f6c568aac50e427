// The trust document panel in headless Chromium against scripts/bridge: its modes, the manual and
// the automatic save on the page clock, the variables panel, and the five exports with the save
// dialog answered by the test and the files read back.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { answerDialogs, dialogCalls, launchBrowser, pauseClock, screenshot, skipLock, startBridge } from "./harness.mjs";
import {
  docxText,
  eventually,
  openPanel,
  pdfText,
  recordCommands,
  seriousViolations,
  storedTerms,
  showPanel,
} from "./panel-support.mjs";

let bridge;
let browser;
let outDir;

before(async () => {
  bridge = await startBridge();
  browser = await launchBrowser();
  await skipLock(bridge);
  outDir = fs.mkdtempSync(path.join(os.tmpdir(), "keldravine-exports-"));
});

after(async () => {
  await browser?.close();
  await bridge?.stop();
  if (outDir) fs.rmSync(outDir, { recursive: true, force: true });
});

async function newTrust(name, { parties = false } = {}) {
  const trust = await bridge.command("create_trust", { name, trustType: "living", state: "CA", effectiveDate: "2026-01-15" });
  if (parties) {
    await bridge.command("create_entity", { entityType: "grantor", trustId: trust.id, name: "Ada Quill", data: { address: "12 Elm Street" } });
    await bridge.command("create_entity", { entityType: "trustee", trustId: trust.id, name: "Ben Rook", data: { role: "primary" } });
    await bridge.command("create_entity", {
      entityType: "asset",
      trustId: trust.id,
      name: "Lake House",
      data: { type: "real_estate", value: 25000000, account_number: "ACCT-99887766" },
    });
    await bridge.command("set_trust_tax_id", { trustId: trust.id, taxId: "12-3456789" });
  }
  return trust;
}

const editor = (page) => page.getByRole("textbox", { name: "Trust document text" });

async function typeAtEnd(page, text) {
  await editor(page).click();
  await page.keyboard.press("Control+End");
  for (const part of text.split("\n").flatMap((line, i) => (i === 0 ? [line] : ["\n", line]))) {
    if (part === "\n") await page.keyboard.press("Enter");
    else if (part) await page.keyboard.type(part);
  }
}

test("the panel's modes: generated terms shown unstored, edit, preview, save, cancel to the stored text", async () => {
  const trust = await newTrust("Harbor Light Trust");
  assert.ok(!(await storedTerms(bridge, trust.id))?.trim());
  const generated = await bridge.command("generate_terms_command", { trustId: trust.id });
  assert.match(generated, /\{\{TRUST_NAME\}\}/);
  const { context, page, panel, errors } = await openPanel(browser, bridge, trust.id, { clock: true });
  try {
    const view = panel.locator('[data-terms="view"]');
    await eventually("the generated terms", async () => (await view.textContent()) === generated);
    await page.clock.runFor(10000);
    assert.ok(!(await storedTerms(bridge, trust.id))?.trim(), "shown, not stored");
    await screenshot(page, "e2e-documents-view");

    await panel.getByRole("button", { name: "Edit Document" }).click();
    assert.equal(await panel.getAttribute("data-mode"), "editing");
    const badges = await editor(page).locator(".variable-badge").count();
    assert.equal(badges, generated.match(/\{\{\w+\}\}/g).length);
    await typeAtEnd(page, "Signed in {{TRUST_STATE}}.\nWitness line");
    await screenshot(page, "e2e-documents-edit");

    await panel.getByRole("button", { name: "Preview" }).click();
    const previewBox = panel.locator('[data-terms="preview"]');
    await previewBox.waitFor();
    const preview = await bridge.command("generate_terms_preview_command", { trustId: trust.id });
    assert.equal(await previewBox.textContent(), preview);
    assert.ok(!preview.includes("Witness line") && preview.includes("Harbor Light Trust"));
    assert.ok(await panel.getByRole("button", { name: "Save" }).isDisabled());
    await screenshot(page, "e2e-documents-preview");

    await panel.getByRole("button", { name: "Edit", exact: true }).click();
    // The page clock stops here, so that the real time the checks below take on a loaded
    // machine does not count towards the message's 3 s.
    await pauseClock(page);
    await panel.getByRole("button", { name: "Save" }).click();
    const saved = page.getByRole("dialog", { name: "Saved" });
    await saved.getByText("Terms saved successfully!").waitFor();
    assert.equal(await storedTerms(bridge, trust.id), `${generated}Signed in {{TRUST_STATE}}.\nWitness line`);
    assert.equal(await panel.getAttribute("data-mode"), "viewing");
    // A success message closes itself after 3 s.
    await page.clock.runFor(2900);
    assert.ok(await saved.isVisible());
    await page.clock.runFor(200);
    await saved.waitFor({ state: "detached" });
    await page.clock.resume();

    // Cancel drops the edit and its pending auto-save, and shows the stored text again.
    const stored = await storedTerms(bridge, trust.id);
    await panel.getByRole("button", { name: "Edit Document" }).click();
    await typeAtEnd(page, " DISCARD ME");
    await panel.getByRole("button", { name: "Cancel" }).click();
    await eventually("the stored text", async () => (await view.textContent()) === stored);
    await page.clock.runFor(10000);
    assert.equal(await storedTerms(bridge, trust.id), stored);

    await page.getByRole("button", { name: "Switch to Dark Mode" }).click();
    await screenshot(page, "e2e-documents-view-dark");
    await panel.getByRole("button", { name: "Edit Document" }).click();
    await screenshot(page, "e2e-documents-edit-dark");
    assert.deepEqual(await seriousViolations(page), []);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("auto-save on the page clock: 3 s after the last key; off until Save; leaving within 3 s still stores", async () => {
  const trust = await newTrust("Autosave Trust");
  const { context, page, panel } = await openPanel(browser, bridge, trust.id, { clock: true });
  try {
    await panel.getByRole("button", { name: "Edit Document" }).click();
    // Only the test moves the page clock from here on: real time spent on a loaded machine
    // must not count towards the 3 s.
    await pauseClock(page);
    await typeAtEnd(page, "A");
    await page.clock.runFor(2000);
    await typeAtEnd(page, "B");
    await page.clock.runFor(2900);
    assert.ok(!(await storedTerms(bridge, trust.id))?.trim(), "nothing stored before 3 s have passed");
    await page.clock.runFor(200);
    await eventually("the auto-save", async () => (await storedTerms(bridge, trust.id))?.endsWith("AB"));
    await panel.locator('[data-autosave="saved"]').getByText("Saved").waitFor();
    await page.clock.runFor(2100);
    await panel.locator('[data-autosave="saved"]').waitFor({ state: "detached" });

    // Leaving the page within 3 s of the last key still stores the text.
    await typeAtEnd(page, "C");
    await page.clock.runFor(1000);
    await page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: "Trusts" }).click();
    await eventually("the save made on leaving", async () => (await storedTerms(bridge, trust.id))?.endsWith("ABC"));

    // With the setting off, nothing is stored until Save.
    await page.evaluate(() => localStorage.setItem("keldravine-settings", JSON.stringify({ state: { autoSave: false }, version: 0 })));
    await page.goto(`${bridge.base}/trusts/${trust.id}`);
    await showPanel(page);
    await panel.getByRole("button", { name: "Edit Document" }).click();
    await typeAtEnd(page, "D");
    await page.clock.runFor(10000);
    assert.ok((await storedTerms(bridge, trust.id)).endsWith("ABC"));
    await page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: "Trusts" }).click();
    await page.clock.runFor(5000);
    assert.ok((await storedTerms(bridge, trust.id)).endsWith("ABC"), "no auto-save is pending with the setting off");
    await page.goto(`${bridge.base}/trusts/${trust.id}`);
    await showPanel(page);
    await panel.getByRole("button", { name: "Edit Document" }).click();
    await typeAtEnd(page, "E");
    await panel.getByRole("button", { name: "Save" }).click();
    await page.getByRole("dialog", { name: "Saved" }).waitFor();
    assert.ok((await storedTerms(bridge, trust.id)).endsWith("ABCE"));
  } finally {
    await context.close();
  }
});

test("the variables panel: search by name and description, group order, counts", async () => {
  const trust = await newTrust("Variables Trust");
  const { context, page, panel } = await openPanel(browser, bridge, trust.id);
  try {
    await context.grantPermissions(["clipboard-read", "clipboard-write"]);
    await panel.getByRole("button", { name: "{ } Variables" }).click();
    const dialog = page.getByRole("dialog", { name: "Available Variables" });
    await dialog.locator('[data-var="VESTING_AGE"]').click();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "{{VESTING_AGE}}");
    assert.ok(await dialog.isVisible(), "the panel stays open after a copy");
    const search = dialog.getByRole("searchbox", { name: "Search variables" });
    const headings = () => dialog.locator("h3").allTextContents();
    const names = () => dialog.locator("button[data-var]").evaluateAll((b) => b.map((x) => x.dataset.var));
    assert.equal((await names()).length, 46);
    assert.match(await dialog.locator('[data-var="GRANTOR_NAME"]').textContent(), /8 clauses/);
    assert.match(await dialog.locator('[data-var="VESTING_AGE"]').textContent(), /1 clause(?!s)/);
    await search.fill("zip");
    assert.deepEqual(await headings(), ["Beneficiary", "Grantor", "Trustee"]);
    assert.deepEqual(await names(), ["BENEFICIARY_ZIP", "GRANTOR_ZIP", "TRUSTEE_ZIP"]);
    await search.fill("trust protector");
    assert.deepEqual(await names(), ["TRUST_PROTECTOR_NAME", "TRUST_PROTECTOR_POWERS"]);
    assert.deepEqual(await headings(), ["Administrative"]);
    await search.fill("HEMS");
    assert.deepEqual(await names(), ["DISTRIBUTION_STANDARD"]);
    await search.fill("   ");
    assert.equal((await names()).length, 46);
    await search.fill("xyz");
    await dialog.getByText("No variables match your search.").waitFor();
    await screenshot(page, "e2e-documents-variables");
    assert.deepEqual(await seriousViolations(page), []);
    await dialog.getByRole("button", { name: "Close", exact: true }).last().click();
    await panel.getByRole("button", { name: "{ } Variables" }).click();
    assert.equal(await search.inputValue(), "xyz", "the search stays while the panel's owner is shown");
  } finally {
    await context.close();
  }
});

test("the five exports: save dialog answered, files read back, proposed names, the reveal choice reaches the back end", async () => {
  const trust = await newTrust("Export Trust", { parties: true });
  const { context, page, panel, errors } = await openPanel(browser, bridge, trust.id, {
    clock: true,
    time: new Date("2026-03-05T14:00:00.000Z"),
  });
  try {
    await page.clock.pauseAt(new Date("2026-03-05T14:07:09.500Z"));
    const calls = await recordCommands(page, ["set_export_reveal", "export_certificate_pdf", "export_terms_pdf"]);
    const file = (name) => path.join(outDir, name);
    const run = async (label, revealButton, answer, { selfClosing = false } = {}) => {
      const asked = (await dialogCalls(page)).length;
      await answerDialogs(page, answer);
      await panel.getByRole("button", { name: label }).click();
      await page.getByRole("button", { name: revealButton }).click();
      const message = page.getByRole("dialog", { name: "Export Complete" });
      await message.waitFor();
      const text = await message.locator("p").textContent();
      if (selfClosing) {
        // A success message closes itself after 3 s on the page clock.
        await page.clock.runFor(2900);
        assert.ok(await message.isVisible());
        await page.clock.runFor(200);
        await message.waitFor({ state: "detached" });
      } else {
        await message.getByRole("button", { name: "OK" }).click();
      }
      await eventually("the buttons back", () => panel.getByRole("button", { name: label }).isEnabled());
      return { text, dialog: (await dialogCalls(page))[asked] };
    };

    await panel.getByLabel("Include Asset Schedules").check();
    let result = await run("Export Terms PDF", "Keep Hidden (****)", file("terms.pdf"), { selfClosing: true });
    assert.equal(result.text, "PDF exported successfully.");
    assert.deepEqual(result.dialog.options, {
      title: "Save Trust Terms PDF",
      defaultPath: "trust_terms_2026-03-05T14-07-09.pdf",
      filters: [{ name: "PDF Documents", extensions: ["pdf"] }],
    });
    let text = pdfText(file("terms.pdf"));
    assert.match(text, /Export Trust/);
    assert.match(text, /Lake House/);
    assert.doesNotMatch(text, /ACCT-99887766/, "kept hidden: the account number stays as stored");
    assert.deepEqual(calls.filter((c) => c.command === "export_terms_pdf").at(-1).args.includeAssets, true);

    result = await run("Export Terms PDF", "Reveal All", file("terms-revealed.pdf"));
    assert.match(pdfText(file("terms-revealed.pdf")), /ACCT-99887766/);
    assert.deepEqual(calls.filter((c) => c.command === "set_export_reveal").map((c) => c.args), [{ reveal: false }, { reveal: true }]);

    // The certificate: powers in ticking order, tax id masked or revealed.
    await panel.getByLabel("Buy/Sell Property").uncheck();
    await panel.getByLabel("Buy/Sell Property").check();
    await page.clock.pauseAt(new Date("2026-03-05T14:07:30.000Z"));
    result = await run("Export Certificate", "Keep Masked (****)", file("certificate.pdf"));
    assert.equal(result.text, "Certificate exported successfully.");
    assert.equal(result.dialog.options.title, "Save Certificate PDF");
    assert.equal(result.dialog.options.defaultPath, "trust_certificate_2026-03-05T14-07-30.pdf");
    assert.deepEqual(calls.filter((c) => c.command === "export_certificate_pdf").at(-1).args.selectedPowers, [
      "manage_accounts",
      "buy_sell_property",
    ]);
    text = pdfText(file("certificate.pdf"));
    assert.match(text, /Export Trust/);
    assert.match(text, /Open, maintain, and close accounts[\s\S]*Buy, sell, convey/, "the powers in ticking order");
    assert.doesNotMatch(text, /12-3456789/);
    await run("Export Certificate", "Reveal Tax ID", file("certificate-revealed.pdf"));
    assert.match(pdfText(file("certificate-revealed.pdf")), /12-3456789/);

    await page.clock.pauseAt(new Date("2026-03-05T14:08:00.000Z"));
    result = await run("Export DOCX", "Keep Hidden (****)", file("terms.docx"));
    assert.equal(result.text, "DOCX exported successfully.");
    assert.deepEqual(result.dialog.options, {
      title: "Save Trust Terms DOCX",
      defaultPath: "trust_terms_2026-03-05T14-08-00.docx",
      filters: [{ name: "Word Documents", extensions: ["docx"] }],
    });
    assert.match(docxText(file("terms.docx")), /Export Trust/);

    result = await run("Export JSON", "Keep Hidden (****)", file("terms.json"));
    assert.equal(result.text, "JSON exported successfully.");
    assert.deepEqual(result.dialog.options, {
      title: "Save Trust Terms JSON",
      defaultPath: "trust_terms_2026-03-05T14-08-00.json",
      filters: [{ name: "JSON Files", extensions: ["json"] }],
    });
    const json = JSON.parse(fs.readFileSync(file("terms.json"), "utf8"));
    assert.equal(json.trust_id, trust.id);
    assert.equal(json.trust_name, "Export Trust");
    assert.match(json.terms, /Export Trust/);
    assert.doesNotMatch(json.terms, /\{\{\w+\}\}/);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("export failures: an error message stays, a cancelled dialog shows nothing, a failed reveal switch stops the export", async () => {
  const trust = await newTrust("Failing Export Trust");
  const { context, page, panel } = await openPanel(browser, bridge, trust.id, { clock: true });
  try {
    // Cancelled save dialog: no message, buttons enabled again, nothing written.
    await answerDialogs(page, null);
    await panel.getByRole("button", { name: "Export JSON" }).click();
    await page.getByRole("button", { name: "Keep Hidden (****)" }).click();
    // The buttons are enabled again before the export has asked for its dialog, too.
    await eventually("the save dialog asked", async () => (await dialogCalls(page)).length === 1);
    await eventually("the buttons back", () => panel.getByRole("button", { name: "Export JSON" }).isEnabled());
    assert.equal(await page.getByRole("dialog").or(page.getByRole("alertdialog")).count(), 0);

    // A backdrop click closes the choice and runs nothing.
    const asked = (await dialogCalls(page)).length;
    await panel.getByRole("button", { name: "Export DOCX" }).click();
    await page.locator('[data-backdrop="reveal"]').click({ position: { x: 5, y: 5 } });
    assert.equal(await page.getByRole("dialog", { name: "Export Sensitive Data" }).count(), 0);
    assert.equal((await dialogCalls(page)).length, asked);

    // The command fails: the error message does not close itself.
    await answerDialogs(page, path.join(outDir, "no-such-folder", "terms.pdf"));
    await panel.getByRole("button", { name: "Export Terms PDF" }).click();
    await page.getByRole("button", { name: "Reveal All" }).click();
    const failed = page.getByRole("alertdialog", { name: "Export Failed" });
    await failed.waitFor();
    assert.match(await failed.locator("p").textContent(), /^Failed to export PDF: .*No such file or directory/);
    await page.clock.runFor(10000);
    assert.ok(await failed.isVisible());
    await screenshot(page, "e2e-documents-export-failed");
    await failed.getByRole("button", { name: "OK" }).click();

    // The reveal switch fails: the export stops before the save dialog.
    await page.route("**/invoke/set_export_reveal", (route) =>
      route.fulfill({ contentType: "application/json", body: JSON.stringify({ error: "reveal switch refused" }) }),
    );
    const before = (await dialogCalls(page)).length;
    await panel.getByRole("button", { name: "Export Certificate" }).click();
    await page.getByRole("button", { name: "Reveal Tax ID" }).click();
    await failed.waitFor();
    assert.equal(await failed.locator("p").textContent(), "Failed to export certificate: reveal switch refused");
    assert.equal((await dialogCalls(page)).length, before);
  } finally {
    await context.close();
  }
});

test("at 800x600 the panel, the clause editor and the reveal choice fit", async () => {
  const trust = await newTrust("Small Window Trust");
  const { context, page, panel } = await openPanel(browser, bridge, trust.id, { viewport: { width: 800, height: 600 } });
  try {
    await screenshot(page, "e2e-documents-800-view");
    const width = () => page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok((await width()) <= 800, "no sideways scrolling");
    await panel.getByRole("button", { name: "+/- Clauses" }).click();
    const modal = page.locator('[data-modal="clause-editor"]');
    await modal.locator("li[data-clause]").first().waitFor();
    const box = await modal.boundingBox();
    assert.ok(box.y >= 0 && box.y + box.height <= 600 && box.x >= 0 && box.x + box.width <= 800, JSON.stringify(box));
    await page.screenshot({ path: `${process.env.KELDRAVINE_TEST_OUTPUT ?? os.tmpdir()}/e2e-documents-800-clauses.png` });
    await modal.getByRole("button", { name: "Done" }).click();
    await panel.getByRole("button", { name: "Export JSON" }).click();
    await page.screenshot({ path: `${process.env.KELDRAVINE_TEST_OUTPUT ?? os.tmpdir()}/e2e-documents-800-reveal.png` });
    assert.ok(await page.getByRole("button", { name: "Reveal All" }).isVisible());
  } finally {
    await context.close();
  }
});
