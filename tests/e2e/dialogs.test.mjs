// Every dialog in headless Chromium against scripts/bridge, as a keyboard user meets it: opened with
// Enter on its control, the focus inside it on the right control, a full round of Tab and of
// Shift+Tab that never leaves it, Escape and a click on the backdrop closing exactly the dialogs
// that close that way, and the focus back on the control that opened it. The confirmations that
// remove or overwrite something open on Cancel, and Enter there keeps the data (read back through
// the commands). axe finds nothing serious or critical with each dialog open, in light and dark.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import path from "node:path";
import { answerDialogs, launchBrowser, openPage, screenshot, skipLock, sourceDir, startBridge } from "./harness.mjs";
import { addEntity, failCommand, makeTrust } from "./trust-fixture.mjs";

const require = createRequire(path.join(sourceDir, "frontend", "package.json"));
const { default: AxeBuilder } = require("@axe-core/playwright");

let bridge;
let browser;
let data;

before(async () => {
  bridge = await startBridge();
  await skipLock(bridge);
  browser = await launchBrowser();
  const trust = await makeTrust(bridge, { name: "Elm Trust" });
  const grantorId = await addEntity(bridge, trust.id, "grantor", "Ruth Elm", { email: "ruth@example.com" });
  await bridge.command("create_grantor_version", { grantorId });
  await addEntity(bridge, trust.id, "beneficiary", "Ann Elm", { relationship: "Daughter" });
  await addEntity(bridge, trust.id, "asset", "Lake House", { type: "real_estate", value: 25000000 });
  await bridge.command("create_amendment", { trustId: trust.id, name: "First Amendment", description: null, effectiveDate: null });
  const [amendment] = JSON.parse(await bridge.command("get_amendments", { trustId: trust.id }));
  data = { trustId: trust.id, grantorId, amendmentId: amendment.id };
  data.versions = (await versions()).length;
});

after(async () => {
  await browser?.close();
  await bridge?.stop();
});

const versions = () => bridge.command("get_grantor_versions", { grantorId: data?.grantorId, entityType: "grantor" });
const tab = (page, title) => page.getByRole("button", { name: new RegExp(`^(\\S+ )?${title}\\s*\\d+ items$`) });

// The topmost open dialog and what holds the focus: its name, and whether it is inside that dialog.
function focusState(page) {
  return page.evaluate(() => {
    const dialogs = [...document.querySelectorAll('[role="dialog"], [role="alertdialog"]')];
    const top = dialogs[dialogs.length - 1] ?? null;
    const active = document.activeElement;
    return {
      open: dialogs.length,
      inside: !!top && top.contains(active),
      focus: (active?.getAttribute("aria-label") || active?.textContent || active?.tagName || "").trim(),
    };
  });
}

// How many stops Tab has inside the topmost dialog.
function stopsInDialog(page) {
  return page.evaluate(() => {
    const dialogs = [...document.querySelectorAll('[role="dialog"], [role="alertdialog"]')];
    const top = dialogs[dialogs.length - 1];
    const selector =
      'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [contenteditable]:not([contenteditable="false"]), [tabindex]:not([tabindex="-1"])';
    return [...top.querySelectorAll(selector)].filter((e) => e.tabIndex >= 0 && e.checkVisibility()).length;
  });
}

// A full round each way: every stop inside the dialog, and the round ends where it began.
async function roundTrip(page, what) {
  const start = (await focusState(page)).focus;
  const stops = await stopsInDialog(page);
  for (const key of ["Tab", "Shift+Tab"]) {
    for (let i = 0; i < stops; i++) {
      await page.keyboard.press(key);
      const state = await focusState(page);
      assert.ok(state.inside, `${what}: ${key} ${i + 1} of ${stops} left the dialog for "${state.focus}"`);
    }
    assert.equal((await focusState(page)).focus, start, `${what}: a round of ${key} comes back to where it began`);
  }
}

const isFocused = (locator) => locator.evaluate((element) => element === document.activeElement);

async function axeFindings(page) {
  const { violations } = await new AxeBuilder({ page }).analyze();
  return violations
    .filter((v) => v.impact === "serious" || v.impact === "critical")
    .flatMap((v) => v.nodes.map((node) => `${v.id} at ${node.target.join(" ")}: ${node.failureSummary.replace(/\s+/g, " ")}`));
}

// The dark-mode switch sits behind the backdrop: it is pressed from a script, as the window tests do.
async function setDark(page, dark) {
  await page.evaluate((wanted) => document.querySelector(`button[aria-label="${wanted}"]`)?.click(), dark ? "Switch to Dark Mode" : "Switch to Light Mode");
  await page.waitForFunction((on) => !!document.querySelector(".dark") === on, dark);
}

// name, route, the control that opens it, its role and accessible name, the control it opens on,
// whether Escape and the backdrop close it, the keys that close it from where it opened, and what
// must still be there after. `prepare` runs on the page before the opener is pressed.
const DIALOGS = [
  {
    name: "delete trust",
    route: () => "/trusts",
    opener: (page) => page.getByRole("button", { name: "Delete Elm Trust" }),
    role: "alertdialog",
    label: 'Are you sure you want to delete "Elm Trust"?',
    first: "Cancel",
    escape: false,
    backdrop: false,
    close: ["Enter"],
    kept: async () => assert.ok((await bridge.command("get_trusts")).some((t) => t.name === "Elm Trust")),
  },
  {
    name: "delete entity",
    route: () => `/trusts/${data.trustId}`,
    prepare: (page) => tab(page, "Beneficiaries").click(),
    opener: (page) => page.getByRole("article", { name: "Ann Elm" }).getByRole("button", { name: "Delete" }),
    role: "alertdialog",
    label: "Are you sure you want to delete this item?",
    first: "Cancel",
    escape: false,
    backdrop: false,
    close: ["Enter"],
    kept: async () =>
      assert.deepEqual((await bridge.command("get_entities", { trustId: data.trustId })).beneficiaries.map((b) => b.name), ["Ann Elm"]),
  },
  {
    name: "delete amendment",
    route: () => `/trust/${data.trustId}/amendments`,
    opener: (page) => page.getByRole("button", { name: "Delete First Amendment" }),
    role: "alertdialog",
    label: "Delete this amendment?",
    first: "Cancel",
    escape: false,
    backdrop: false,
    close: ["Enter"],
    kept: async () => assert.equal(JSON.parse(await bridge.command("get_amendments", { trustId: data.trustId })).length, 1),
  },
  {
    name: "restore version",
    route: () => `/trust/${data.trustId}/versions/${data.grantorId}`,
    opener: (page) => page.getByRole("listitem", { name: "Version 1" }).getByRole("button", { name: "Restore" }),
    role: "alertdialog",
    label: "Restore Version",
    first: "Cancel",
    escape: false,
    backdrop: false,
    close: ["Enter"],
    kept: async () => assert.equal((await versions()).length, data.versions),
  },
  {
    name: "failure message",
    route: () => `/trusts/${data.trustId}`,
    prepare: async (page) => {
      await failCommand(page, "update_trust_terms", "disk full");
      await tab(page, "Terms").click();
      await page.getByRole("button", { name: "Edit Document" }).click();
    },
    opener: (page) => page.locator('[data-panel="trust-document"]').getByRole("button", { name: "Save", exact: true }),
    role: "alertdialog",
    label: "Save Failed",
    first: "OK",
    escape: true,
    backdrop: true,
    close: ["Enter"],
  },
  {
    name: "export reveal choice",
    route: () => `/trusts/${data.trustId}`,
    prepare: (page) => tab(page, "Terms").click(),
    opener: (page) => page.getByRole("button", { name: "Export Terms PDF" }),
    role: "dialog",
    label: "Export Sensitive Data",
    first: "Keep Hidden (****)",
    escape: false,
    backdrop: true,
    // The choice closes it; the save dialog that follows is cancelled.
    close: ["Enter"],
    answers: [null],
  },
  {
    name: "tax id reveal choice",
    route: () => `/trusts/${data.trustId}`,
    prepare: (page) => tab(page, "Terms").click(),
    opener: (page) => page.getByRole("button", { name: "Export Certificate" }),
    role: "dialog",
    label: "Certificate of Trust — Tax ID",
    first: "Keep Masked (****)",
    escape: false,
    backdrop: true,
    close: ["Enter"],
    answers: [null],
  },
  {
    name: "clause editor",
    route: () => `/trusts/${data.trustId}`,
    prepare: (page) => tab(page, "Terms").click(),
    opener: (page) => page.getByRole("button", { name: "+/- Clauses" }),
    ready: (page) => page.locator('[data-modal="clause-editor"] li[data-clause]').first().waitFor(),
    role: "dialog",
    label: "Add/Remove Clauses",
    first: "Core",
    escape: false,
    backdrop: false,
    close: ["Shift+Tab", "Enter"],
  },
  {
    name: "variables panel",
    route: () => `/trusts/${data.trustId}`,
    prepare: (page) => tab(page, "Terms").click(),
    opener: (page) => page.getByRole("button", { name: "{ } Variables" }),
    role: "dialog",
    label: "Available Variables",
    first: "Search variables",
    escape: false,
    backdrop: false,
    close: ["Shift+Tab", "Enter"],
  },
  {
    name: "transfer wording",
    route: () => `/trusts/${data.trustId}`,
    prepare: (page) => tab(page, "Assets").click(),
    opener: (page) => page.getByRole("button", { name: "Transfer wording" }),
    ready: (page) => page.getByRole("button", { name: "Copy to Clipboard" }).waitFor(),
    role: "dialog",
    label: "Asset Transfer Wording",
    first: "Close dialog",
    escape: true,
    backdrop: false,
    close: ["Escape"],
  },
  {
    name: "unencrypted export",
    route: () => "/settings",
    opener: (page) => page.getByRole("button", { name: /^Export Unencrypted Backup/ }),
    role: "alertdialog",
    label: "Export Unencrypted Backup",
    first: "Cancel",
    escape: false,
    backdrop: true,
    close: ["Enter"],
  },
];

// Opens the dialog with Enter on its control, and checks how it stands.
async function openWithKeyboard(page, dialog) {
  await page.locator("main").first().waitFor();
  if (dialog.prepare) await dialog.prepare(page);
  const opener = dialog.opener(page);
  await opener.focus();
  await page.keyboard.press("Enter");
  const box = page.getByRole(dialog.role, { name: dialog.label });
  await box.waitFor();
  if (dialog.ready) await dialog.ready(page);
  return { opener, box };
}

for (const dialog of DIALOGS) {
  test(`${dialog.name}: the focus moves in, stays inside, and goes back to its control`, async () => {
    const { context, page, errors } = await openPage(browser, bridge.base, dialog.route());
    try {
      const { opener, box } = await openWithKeyboard(page, dialog);
      assert.equal(await box.getAttribute("aria-modal"), "true");
      assert.deepEqual(await focusState(page), { open: 1, inside: true, focus: dialog.first });
      let initial = await page.evaluateHandle(() => document.activeElement);
      await roundTrip(page, dialog.name);

      // Escape, then a click on the backdrop beside the box: each closes only the dialogs that close so.
      await page.keyboard.press("Escape");
      if (dialog.escape) {
        await box.waitFor({ state: "detached" });
        assert.ok(await isFocused(opener), `${dialog.name}: the focus is back after Escape`);
        await page.keyboard.press("Enter");
        await box.waitFor();
        initial = await page.evaluateHandle(() => document.activeElement);
      } else {
        assert.equal(await box.count(), 1, `${dialog.name} stays open on Escape`);
      }
      await page.mouse.click(4, 4);
      if (dialog.backdrop) {
        await box.waitFor({ state: "detached" });
        assert.ok(await isFocused(opener), `${dialog.name}: the focus is back after the backdrop`);
        await opener.focus();
        await page.keyboard.press("Enter");
        await box.waitFor();
        initial = await page.evaluateHandle(() => document.activeElement);
      } else {
        assert.equal(await box.count(), 1, `${dialog.name} stays open on a click beside it`);
        // The click left the focus on the page behind; Tab takes it back into the dialog.
        await page.keyboard.press("Tab");
        assert.equal((await focusState(page)).inside, true, `${dialog.name}: Tab after a click beside it`);
        await initial.evaluate((element) => element.focus());
      }
      await screenshot(page, `e2e-dialog-${dialog.name.replace(/ /g, "-")}`);

      // Closed from where it opened, with the keyboard only.
      assert.equal((await focusState(page)).focus, dialog.first);
      if (dialog.answers) await answerDialogs(page, ...dialog.answers);
      for (const key of dialog.close) await page.keyboard.press(key);
      await box.waitFor({ state: "detached" });
      await page.waitForFunction(() => !document.querySelector('[role="dialog"], [role="alertdialog"]'));
      // An export gives its control back once its save dialog was cancelled.
      await opener.and(page.locator(":enabled")).waitFor();
      assert.ok(await isFocused(opener), `${dialog.name}: the focus is back on its control`);
      if (dialog.kept) await dialog.kept();
      assert.deepEqual(errors.map((e) => e.message), []);
    } finally {
      await context.close();
    }
  });
}

test("the recovery codes: the focus on Copy All Codes, Tab kept inside, Escape ends the set-up", async () => {
  const fresh = await startBridge();
  const { context, page, errors } = await openPage(browser, fresh.base, "/");
  try {
    await page.locator("#setup-passphrase").fill("correct-horse-1");
    await page.locator("#setup-confirmation").fill("correct-horse-1");
    await page.locator("#setup-confirmation").press("Enter");
    const box = page.getByRole("dialog", { name: "Recovery Codes" });
    await box.waitFor();
    assert.equal(await box.getAttribute("aria-modal"), "true");
    assert.deepEqual(await focusState(page), { open: 1, inside: true, focus: "Copy All Codes" });
    await roundTrip(page, "recovery codes");
    assert.deepEqual(await axeFindings(page), []);
    await page.keyboard.press("Escape");
    await page.locator('[data-screen="lock"]').waitFor();
    assert.deepEqual(errors.map((e) => e.message), []);
  } finally {
    await context.close();
    await fresh.stop();
  }
});

test("axe finds nothing serious or critical with a dialog open, in light and in dark", async () => {
  const findings = [];
  for (const dialog of DIALOGS) {
    const { context, page } = await openPage(browser, bridge.base, dialog.route());
    try {
      await openWithKeyboard(page, dialog);
      for (const dark of [false, true]) {
        await setDark(page, dark);
        findings.push(...(await axeFindings(page)).map((f) => `${dialog.name} (${dark ? "dark" : "light"}): ${f}`));
        if (dark) await screenshot(page, `e2e-dialog-${dialog.name.replace(/ /g, "-")}-dark`);
      }
    } finally {
      await context.close();
    }
  }
  assert.deepEqual(findings, []);
});
