// Every dialog in the real window, with the keyboard only: opened with Enter on its control after
// Tab has walked there, the focus inside it (shown), a full round of Tab that never leaves it,
// closed with the keys, and the focus back on the control that opened it. Deleting a trust by
// keyboard lands on Cancel and Enter keeps the trust. The reveal choices go on to the real GTK save
// dialog, which is cancelled. A tile's panel chosen at 800x600 comes into view. Each dialog is
// photographed in light and dark.

import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import fs from "node:fs";
import {
  closeAndWait, commands, dialogShown, eventually, freshEnv, outputDir, sleep, startDriven, stopApp, tempRoot, xdotool,
} from "./harness.mjs";

const PASSPHRASE = "correct-horse-1";
const KEY = { Tab: "\uE004", Enter: "\uE007", Escape: "\uE00C", Shift: "\uE008" };
const DIALOG = '[role="dialog"], [role="alertdialog"]';

const command = async (driver, name, args = {}) => (await commands(driver, [[name, args]]))[0];

async function keys(driver, ...texts) {
  const actions = [];
  for (const text of texts) for (const ch of [...text]) actions.push({ type: "keyDown", value: ch }, { type: "keyUp", value: ch });
  await driver.session("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
}

async function shiftTab(driver) {
  await driver.session("POST", "/actions", {
    actions: [{ type: "key", id: "keyboard", actions: [
      { type: "keyDown", value: KEY.Shift }, { type: "keyDown", value: KEY.Tab }, { type: "keyUp", value: KEY.Tab }, { type: "keyUp", value: KEY.Shift },
    ] }],
  });
}

// What holds the focus: its name as read, whether it shows the focus, whether it is inside the
// topmost dialog, and whether it is the control marked as the opener.
function focused(driver) {
  return driver.run(`
    const e = document.activeElement;
    const dialogs = [...document.querySelectorAll(arguments[0])];
    const top = dialogs[dialogs.length - 1];
    if (!e || e === document.body) return done({ id: null, name: null, inside: false, dialogs: dialogs.length });
    const style = getComputedStyle(e);
    done({
      id: e.id,
      name: (e.getAttribute("aria-label") || e.textContent || "").trim().replace(/\\s+/g, " "),
      visible: e.matches(":focus-visible") && style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0,
      inside: !!top && top.contains(e),
      opener: e.hasAttribute("data-opener-probe"),
      dialogs: dialogs.length,
    });`, DIALOG);
}

const bare = (name) => (name ?? "").replace(/^[^\p{L}\p{N}+]+/u, "");

// Presses Tab until the focus is on the control named `name` (leading icon aside).
async function tabTo(driver, name, limit = 80) {
  const passed = [];
  for (let i = 0; i < limit; i++) {
    await keys(driver, KEY.Tab);
    const stop = await focused(driver);
    if (bare(stop.name) === name || stop.name === name) return stop;
    passed.push(stop.name);
  }
  throw new Error(`Tab never reached "${name}"; passed: ${passed.join(" | ")}`);
}

// The stops Tab has inside the topmost dialog.
const stopsInDialog = (driver) => driver.run(`
  const dialogs = [...document.querySelectorAll(arguments[0])];
  const top = dialogs[dialogs.length - 1];
  const selector = 'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [contenteditable]:not([contenteditable="false"]), [tabindex]:not([tabindex="-1"])';
  done([...top.querySelectorAll(selector)].filter((e) => e.tabIndex >= 0 && e.getClientRects().length).length);`, DIALOG);

const shotFile = (name) => path.join(outputDir, `window-dialogs-${name}.png`);
async function shot(driver, name) {
  await driver.run(`requestAnimationFrame(() => requestAnimationFrame(() => done(null)));`);
  await sleep(300);
  await driver.screenshot(shotFile(name));
}

// The dark-mode switch sits behind the backdrop: it is pressed from a script.
async function setDark(driver, dark) {
  await driver.run(`document.querySelector(arguments[0])?.click(); done(null);`,
    `button[aria-label="${dark ? "Switch to Dark Mode" : "Switch to Light Mode"}"]`);
  await eventually(`dark mode ${dark}`, async () => (await driver.run(`done(!!document.querySelector("div.min-h-screen.dark"))`)) === dark);
}

function moveTo(driver, route) {
  return driver.run(`history.pushState(null, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate")); done(null);`, route);
}
const bodyHas = (driver, text) =>
  eventually(`the text ${text}`, () => driver.run(`done(document.body.innerText.includes(arguments[0]));`, text));

// Opens a dialog from the focused control with Enter and checks it as it opens: the focus inside,
// on `first`, shown; a full round of Tab that stays inside and comes back; a Shift+Tab too.
async function openAndWalk(driver, name, first, { photo = true, ready } = {}) {
  await driver.run(`document.querySelectorAll("[data-opener-probe]").forEach((e) => e.removeAttribute("data-opener-probe"));
    document.activeElement.setAttribute("data-opener-probe", ""); done(null);`);
  await keys(driver, KEY.Enter);
  await driver.waitFor(DIALOG);
  if (ready) await ready();
  const start = await eventually(`the focus in the dialog ${name}`, async () => {
    const stop = await focused(driver);
    return stop.inside ? stop : null;
  }, 10000);
  assert.equal(start.name, first, `${name} opens on ${first}`);
  assert.ok(start.visible, `${name}: the focus shows on ${first}`);
  const stops = await stopsInDialog(driver);
  for (let i = 0; i < stops; i++) {
    await keys(driver, KEY.Tab);
    const stop = await focused(driver);
    assert.ok(stop.inside, `${name}: Tab ${i + 1} of ${stops} left the dialog for "${stop.name}"`);
  }
  assert.equal((await focused(driver)).name, first, `${name}: a round of Tab comes back to ${first}`);
  await shiftTab(driver);
  assert.ok((await focused(driver)).inside, `${name}: Shift+Tab stays inside`);
  await keys(driver, KEY.Tab);
  assert.equal((await focused(driver)).name, first);
  if (photo) {
    await shot(driver, name);
    await setDark(driver, true);
    await shot(driver, `${name}-dark`);
    await setDark(driver, false);
  }
}

// After the closing keys: no dialog, and the focus back on the control that opened it.
async function closedToOpener(driver, name) {
  await eventually(`${name} closed with the focus on its control`, async () => {
    const stop = await focused(driver);
    return stop.dialogs === 0 && stop.opener;
  }, 20000);
}

// A GTK file dialog of that title, closed with Escape as a person would.
async function cancelFileDialog(window, title) {
  const dialog = await eventually(`the dialog "${title}"`, () => {
    if (!dialogShown(title)) return null;
    return xdotool("search", "--onlyvisible", "--name", `^${title}$`).split("\n").filter(Boolean)[0];
  }, 60000);
  await sleep(700);
  await eventually(`the dialog "${title}" cancelled`, async () => {
    try {
      xdotool("windowfocus", "--sync", dialog);
      xdotool("key", "--clearmodifiers", "Escape");
    } catch {
      // gone meanwhile
    }
    await sleep(500);
    return !dialogShown(title);
  }, 30000);
  xdotool("windowfocus", "--sync", window);
}

test("every dialog by keyboard in the real window; a trust kept by Enter on Cancel; a tile's panel in view at 800x600", { timeout: 600000 }, async () => {
  const root = tempRoot();
  const env = freshEnv(root);
  const { app, window, driver } = await startDriven(env);
  let failed = false;
  try {
    // Under Xvfb no window manager hands out the keyboard focus: the test gives it to the window.
    xdotool("windowfocus", "--sync", window);

    // ----- set-up by keyboard: the recovery codes hold the focus; Escape ends the set-up -----
    await driver.waitFor('[data-screen="setup"]');
    await eventually("the passphrase field focused", async () => (await focused(driver)).id === "setup-passphrase");
    await keys(driver, PASSPHRASE);
    await driver.run(`document.querySelector("#setup-confirmation").focus(); done(null);`);
    await keys(driver, PASSPHRASE);
    await eventually("the confirmation typed", async () => (await driver.run(`done(document.querySelector("#setup-confirmation").value)`)) === PASSPHRASE);
    await openAndWalk(driver, "recovery-codes", "Copy All Codes", { photo: false, ready: () => driver.waitFor('ul[aria-label="Recovery codes"]') });
    await shot(driver, "recovery-codes");
    await keys(driver, KEY.Escape);
    await driver.waitFor('[data-screen="lock"]');
    await eventually("the lock field focused", async () => (await focused(driver)).id === "lock-passphrase");
    await keys(driver, PASSPHRASE, KEY.Enter);
    await driver.waitFor('nav[aria-label="Main"]');

    // ----- a trust with a party of each kind the dialogs need -----
    await command(driver, "set_app_lock_enabled", { enabled: false });
    const trust = await command(driver, "create_trust", { name: "Birch Trust", trustType: "living", state: "OR", effectiveDate: "2026-03-01" });
    const add = (entityType, name, data) => command(driver, "create_entity", { entityType, trustId: trust.id, name, data });
    const grantor = await add("grantor", "Ruth Birch", { email: "ruth@example.com" });
    await command(driver, "create_grantor_version", { grantorId: grantor });
    await add("beneficiary", "Ann Birch", { relationship: "Daughter" });
    await add("asset", "Lake Cabin", { type: "real_estate", value: 25000000 });
    await command(driver, "create_amendment", { trustId: trust.id, name: "First Amendment", description: null, effectiveDate: null });
    const [amendment] = JSON.parse(await command(driver, "get_amendments", { trustId: trust.id }));
    await command(driver, "add_amendment_clause", {
      amendmentId: amendment.id, clauseId: "", action: "add", originalText: null, newText: "The trustee may sell the cabin.", isIncludedInTerms: false,
    });
    const versions = async () => (await command(driver, "get_grantor_versions", { grantorId: grantor, entityType: "grantor" })).length;
    const versionCount = await versions();

    // ----- deleting a trust by keyboard: the focus on Cancel, Enter cancels, the trust is kept -----
    await moveTo(driver, "/trusts");
    await bodyHas(driver, "Birch Trust");
    await tabTo(driver, "Delete Birch Trust");
    await openAndWalk(driver, "delete-trust", "Cancel");
    await keys(driver, KEY.Enter);
    await closedToOpener(driver, "delete-trust");
    assert.deepEqual((await command(driver, "get_trusts")).map((t) => t.name), ["Birch Trust"]);

    // ----- the detail page's dialogs -----
    await moveTo(driver, `/trusts/${trust.id}`);
    await bodyHas(driver, "Quick Stats");
    await tabTo(driver, "Beneficiaries1 items");
    await keys(driver, KEY.Enter);
    await bodyHas(driver, "Ann Birch");
    await tabTo(driver, "Delete");
    await openAndWalk(driver, "delete-entity", "Cancel");
    await keys(driver, KEY.Enter);
    await closedToOpener(driver, "delete-entity");
    assert.deepEqual((await command(driver, "get_entities", { trustId: trust.id })).beneficiaries.map((b) => b.name), ["Ann Birch"]);

    await driver.run(`document.querySelector('button[data-tab="Assets"]').focus(); done(null);`);
    await keys(driver, KEY.Enter);
    await bodyHas(driver, "Lake Cabin");
    await tabTo(driver, "Transfer wording");
    await openAndWalk(driver, "transfer-wording", "Close dialog", { ready: () => driver.waitFor('[data-testid="transfer-wording-text"]') });
    await keys(driver, KEY.Escape);
    await closedToOpener(driver, "transfer-wording");

    await driver.run(`document.querySelector('button[data-tab="Terms"]').focus(); done(null);`);
    await keys(driver, KEY.Enter);
    await driver.waitFor('[data-panel="trust-document"]');
    await tabTo(driver, "+/- Clauses");
    await openAndWalk(driver, "clause-editor", "Core", { ready: () => driver.waitFor('[data-modal="clause-editor"] li[data-clause]') });
    await shiftTab(driver);
    assert.equal((await focused(driver)).name, "Close");
    await keys(driver, KEY.Enter);
    await closedToOpener(driver, "clause-editor");

    await tabTo(driver, "{ } Variables");
    await openAndWalk(driver, "variables-panel", "Search variables");
    await shiftTab(driver);
    await keys(driver, KEY.Enter);
    await closedToOpener(driver, "variables-panel");

    // The reveal choices: Enter on the choice that keeps the data hidden, then the real save dialog, cancelled.
    for (const [control, name, first, title] of [
      ["Export Terms PDF", "export-reveal", "Keep Hidden (****)", "Save Trust Terms PDF"],
      ["Export Certificate", "tax-id-reveal", "Keep Masked (****)", "Save Certificate PDF"],
    ]) {
      await tabTo(driver, control);
      await openAndWalk(driver, name, first);
      await keys(driver, KEY.Enter);
      await cancelFileDialog(window, title);
      await closedToOpener(driver, name);
    }

    // ----- a message: the promoted clause's success, answered with Enter or closing itself -----
    await moveTo(driver, `/trust/${trust.id}/amendments/${amendment.id}`);
    await bodyHas(driver, "The trustee may sell the cabin.");
    await tabTo(driver, "Promote to Global");
    await openAndWalk(driver, "message", "OK", { photo: false });
    await keys(driver, KEY.Enter);
    await closedToOpener(driver, "message");

    await moveTo(driver, `/trust/${trust.id}/amendments`);
    await bodyHas(driver, "First Amendment");
    await tabTo(driver, "Delete First Amendment");
    await openAndWalk(driver, "delete-amendment", "Cancel");
    await keys(driver, KEY.Enter);
    await closedToOpener(driver, "delete-amendment");
    assert.equal(JSON.parse(await command(driver, "get_amendments", { trustId: trust.id })).length, 1);

    await moveTo(driver, `/trust/${trust.id}/versions/${grantor}`);
    await bodyHas(driver, "Version 1");
    await tabTo(driver, "Restore");
    await openAndWalk(driver, "restore-version", "Cancel");
    await keys(driver, KEY.Enter);
    await closedToOpener(driver, "restore-version");
    assert.equal(await versions(), versionCount);

    await moveTo(driver, "/settings");
    await bodyHas(driver, "Data Management");
    await tabTo(driver, "Export Unencrypted Backup (sensitive data readable)");
    await openAndWalk(driver, "unencrypted-export", "Cancel");
    await keys(driver, KEY.Enter);
    await closedToOpener(driver, "unencrypted-export");

    // ----- at 800x600, a tile chosen with the keyboard shows its panel -----
    await driver.resize(window, 800, 600);
    await moveTo(driver, `/trusts/${trust.id}`);
    await bodyHas(driver, "Quick Stats");
    await driver.run(`scrollTo(0, 0); done(null);`);
    for (const [tile, subject] of [
      ["Tax ID0 items", 'section[aria-labelledby="tax-id-heading"]'],
      ["Meetings0 items", "main button.border-dashed"],
    ]) {
      await tabTo(driver, tile);
      await keys(driver, KEY.Enter);
      await driver.waitFor(subject);
      const where = await eventually(`the ${tile} panel in view`, async () => {
        const rect = await driver.run(`const r = document.querySelector(arguments[0]).getBoundingClientRect();
          done({ top: Math.round(r.top), bottom: Math.round(r.bottom), height: innerHeight });`, subject);
        return rect.top >= 0 && (rect.bottom <= rect.height || rect.top <= rect.height * 0.6) ? rect : null;
      }, 10000);
      assert.ok(where.top < 600);
      await shot(driver, `tile-${tile.replace(/\d.*$/, "").trim().toLowerCase().replace(/ /g, "-")}-800x600`);
    }
  } catch (error) {
    failed = true;
    await driver.screenshot(shotFile("failed")).catch(() => {});
    throw error;
  } finally {
    await driver.close();
    if (failed) await stopApp(app);
  }
  assert.deepEqual(await closeAndWait(app, window), { code: 0, signal: null });
  fs.rmSync(root, { recursive: true, force: true });
});
