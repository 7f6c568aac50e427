// The main road through the real window, as a person takes it: a first start with set-up and
// recovery codes, lock and unlock, a trust made in the wizard (tax id, a party of each kind the
// wizard offers), the other kinds and three assets through the entity form, clauses chosen and
// one rewritten, terms edited and previewed, the terms PDF and DOCX and the certificate exported
// through the real save dialog, a full backup exported and imported into a second data folder
// started afresh, settings changed; then a plain start of the executable users have (no
// automation), checked from outside: the database holds the data, the window opens at the lock
// screen, and the local-storage setting is kept. Set-up, unlock, the wizard's first steps and one
// entity form are done with Tab, typing and Enter only.

import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import {
  baseEnv, closeAndWait, eventually, executable, findWindow, outputDir, sleep, start, startDriven, tempRoot, xdotool,
} from "./harness.mjs";

const PASSPHRASE = "correct-horse-1";
const KEY = { Tab: "\uE004", Enter: "\uE007", Escape: "\uE00C", Space: "\uE00D", End: "\uE010", Control: "\uE009" };

// ----- the page, through WebDriver -----

// Calls commands from inside the page, as the page itself would.
async function commands(driver, calls) {
  const replies = await driver.run(
    `const call = ([command, args]) => window.webkit.messageHandlers.keldravine
       .postMessage(JSON.stringify({ kind: "invoke", command, args }));
     (async () => { const out = []; for (const c of arguments[0]) out.push(JSON.parse(await call(c))); return out; })()
       .then(done, (error) => done("failed: " + error));`,
    calls,
  );
  assert.ok(Array.isArray(replies), String(replies));
  for (const reply of replies) assert.ok("ok" in reply, JSON.stringify(reply));
  return replies.map((reply) => reply.ok);
}
const command = async (driver, name, args = {}) => (await commands(driver, [[name, args]]))[0];

// Presses keys as the keyboard does: each text is sent character by character.
async function keys(driver, ...texts) {
  const actions = [];
  for (const text of texts) for (const ch of [...text]) actions.push({ type: "keyDown", value: ch }, { type: "keyUp", value: ch });
  await driver.session("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
}

async function chord(driver, modifier, key) {
  await driver.session("POST", "/actions", {
    actions: [{ type: "key", id: "keyboard", actions: [
      { type: "keyDown", value: modifier }, { type: "keyDown", value: key }, { type: "keyUp", value: key }, { type: "keyUp", value: modifier },
    ] }],
  });
}

// What holds the keyboard focus: its id, its name as the user reads it, and whether a focus
// indicator shows.
function focused(driver) {
  return driver.run(`
    const e = document.activeElement;
    if (!e || e === document.body) return done(null);
    const labels = [...(e.labels ?? [])].map((l) => l.textContent.trim()).join(" ");
    const style = getComputedStyle(e);
    done({
      id: e.id, tag: e.tagName.toLowerCase(), type: e.type ?? "",
      name: (e.getAttribute("aria-label") || labels || e.textContent || "").trim().replace(/\\s+/g, " "),
      visible: (style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0) || style.boxShadow !== "none",
    });`);
}

// Presses Tab until the focus is on what `wanted` accepts; every stop on the way must show its
// focus. Gives the stop.
async function tabTo(driver, what, wanted, limit = 80) {
  const passed = [];
  for (let i = 0; i < limit; i++) {
    await keys(driver, KEY.Tab);
    const stop = await focused(driver);
    if (!stop) continue;
    if (!stop.visible) await shot(driver, "focus-not-shown");
    assert.ok(stop.visible, `the focus shows on ${stop.tag} "${stop.name}"`);
    if (wanted(stop)) return stop;
    passed.push(stop.name || stop.id);
  }
  throw new Error(`Tab never reached ${what}; passed: ${passed.join(" | ")}`);
}
// A name as read, without the icon that leads some of them.
const bare = (name) => name.replace(/^[^\p{L}\p{N}+]+/u, "");
const named = (text) => (stop) => bare(stop.name) === text;
const startsWith = (text) => (stop) => stop.name.startsWith(text);
const withId = (id) => (stop) => stop.id === id;

async function activate(driver, what, wanted) {
  await tabTo(driver, what, wanted);
  await keys(driver, KEY.Enter);
}

// An element found by a script (`return` the element); its WebDriver reference.
async function element(driver, what, script, ...args) {
  return eventually(what, async () => {
    const found = await driver.session("POST", "/execute/sync", { script, args });
    return found ? Object.values(found)[0] : null;
  });
}

// The visible, enabled button whose text or name is `text` (a string or a RegExp source), inside
// the first element matching `scope`.
function button(driver, text, scope = "body") {
  return element(driver, `the button "${text}"`, `
    const [text, scope, exact] = arguments;
    const root = document.querySelector(scope);
    if (!root) return null;
    const matches = (b) => {
      const name = (b.getAttribute("aria-label") || b.textContent).trim().replace(/\\s+/g, " ");
      return exact ? name === text : new RegExp(text).test(name);
    };
    return [...root.querySelectorAll("button, a, [role=tab], [role=switch]")].find((b) => matches(b) && !b.disabled && b.getClientRects().length) ?? null;`,
  text instanceof RegExp ? text.source : text, scope, !(text instanceof RegExp));
}

// The control labelled `label` (its label element's text or its aria-label), inside `scope`.
function control(driver, label, scope = "body") {
  return element(driver, `the field "${label}"`, `
    const [label, scope] = arguments;
    const root = document.querySelector(scope);
    if (!root) return null;
    return [...root.querySelectorAll("input, select, textarea")].find((e) =>
      e.getClientRects().length && ((e.getAttribute("aria-label") ?? "") === label ||
        [...(e.labels ?? [])].some((l) => l.textContent.trim() === label))) ?? null;`, label, scope);
}

const clickOn = async (driver, ref) => driver.session("POST", `/element/${ref}/click`, {});
const typeInto = async (driver, ref, text) => driver.session("POST", `/element/${ref}/value`, { text });
async function press(driver, text, scope) {
  await clickOn(driver, await button(driver, text, scope));
}
async function fill(driver, label, text, scope) {
  const ref = await control(driver, label, scope);
  await driver.session("POST", `/element/${ref}/clear`, {});
  await typeInto(driver, ref, text);
}
async function choose(driver, label, value, scope) {
  const ref = await control(driver, label, scope);
  await driver.session("POST", "/execute/sync", {
    script: `const [e, v] = arguments; e.focus(); const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set;
             set.call(e, v); e.dispatchEvent(new Event("change", { bubbles: true }));`,
    args: [{ "element-6066-11e4-a52e-4f735466cecf": ref }, value],
  });
}

const pageText = (driver) => driver.run(`done(document.body.innerText)`);
const waitText = (driver, text, timeoutMs) =>
  eventually(`the text "${text}"`, async () => (await pageText(driver)).includes(text), timeoutMs);
const value = (driver, selector) => driver.run(`done(document.querySelector(arguments[0])?.value ?? null)`, selector);

async function shot(driver, name) {
  await driver.screenshot(path.join(outputDir, `window-road-${name}.png`));
}

// Under Xvfb no window manager hands out the keyboard focus: the test gives it to the window, as
// a click on it would, so that the page has the focus that :focus styles need.
let mainWindow = null;
function focusWindow(window = mainWindow) {
  mainWindow = window;
  xdotool("windowfocus", "--sync", window);
}

// ----- the native dialogs, answered as a person does -----

// xdotool fails when it finds nothing.
function shown(title) {
  try {
    return xdotool("search", "--onlyvisible", "--name", `^${title}$`) !== "";
  } catch {
    return false;
  }
}

async function dialogWindow(title) {
  return eventually(`the dialog "${title}"`, () => {
    const ids = xdotool("search", "--onlyvisible", "--name", `^${title}$`).split("\n").filter(Boolean);
    return ids.length ? ids[0] : null;
  });
}

// Types the full path into the save dialog's name field and accepts it.
async function answerSave(title, file) {
  const dialog = await dialogWindow(title);
  await sleep(600);
  xdotool("windowfocus", "--sync", dialog);
  xdotool("key", "--clearmodifiers", "ctrl+a");
  xdotool("type", "--delay", "15", file);
  await sleep(200);
  xdotool("key", "--clearmodifiers", "Return");
  await eventually(`the dialog "${title}" closed`, () => !shown(title));
  focusWindow();
}

// Opens the location field of the open dialog, types the path and accepts it.
async function answerOpen(title, file) {
  const dialog = await dialogWindow(title);
  await sleep(600);
  xdotool("windowfocus", "--sync", dialog);
  xdotool("key", "--clearmodifiers", "ctrl+l");
  await sleep(200);
  xdotool("type", "--delay", "15", file);
  await sleep(300);
  xdotool("key", "--clearmodifiers", "Return");
  await eventually(`the dialog "${title}" closed`, () => !shown(title));
  focusWindow();
}

// Starts an export of the document panel and walks it through the reveal choice, the save dialog
// and the closing message.
async function exportFrom(driver, label, keep, title, file) {
  await press(driver, label, '[data-panel="trust-document"]');
  await press(driver, keep);
  await answerSave(title, file);
  await waitText(driver, "Export Complete", 30000);
  await press(driver, "OK");
  assert.ok(fs.statSync(file).size > 0, file);
}

const run = (program, args) => execFileSync(program, args, { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });

function pdfText(file) {
  return run("pdftotext", ["-layout", file, "-"]);
}

function docxText(file, folder) {
  const profile = `file://${path.join(folder, "lo-profile")}`;
  run("soffice", [`-env:UserInstallation=${profile}`, "--headless", "--convert-to", "txt:Text", "--outdir", folder, file]);
  return fs.readFileSync(path.join(folder, path.basename(file).replace(/\.docx$/, ".txt")), "utf8");
}

// The mean colour of a screenshot of the window, taken from outside with ImageMagick.
function meanColour(window, file) {
  execFileSync("import", ["-window", window, file]);
  const out = run("convert", [file, "-resize", "1x1!", "-depth", "8", "txt:-"]);
  const [, r, g, b] = /\((\d+),(\d+),(\d+)/.exec(out).map(Number);
  return { r, g, b };
}

function sql(db, query) {
  return run("sqlite3", [db, query]).trim();
}

test("the main road in the real window, then a plain restart checked from outside", { timeout: 840000 }, async () => {
  const root = tempRoot();
  const exports = path.join(root, "exports");
  fs.mkdirSync(exports);
  const envFor = (name) =>
    baseEnv({
      XDG_DATA_HOME: path.join(root, name, "data"),
      XDG_CONFIG_HOME: path.join(root, name, "config"),
      HOME: path.join(root, name, "home"),
      DBUS_SESSION_BUS_ADDRESS: process.env.DBUS_SESSION_BUS_ADDRESS,
    });
  const env = envFor("first");
  fs.mkdirSync(env.HOME, { recursive: true });
  const database = path.join(env.XDG_DATA_HOME, "com.keldravine.desktop", "keldravine.db");
  const backup = path.join(exports, "backup.json");
  let trustId;

  // ----- first start: set-up with codes, by keyboard -----
  let { app, window, driver } = await startDriven(env);
  focusWindow(window);
  try {
    await driver.waitFor('[data-screen="setup"]');
    await eventually("the passphrase field focused", async () => (await focused(driver))?.id === "setup-passphrase");
    await shot(driver, "setup");
    await keys(driver, PASSPHRASE);
    await tabTo(driver, "the confirmation", withId("setup-confirmation"));
    await keys(driver, PASSPHRASE, KEY.Enter);
    await driver.waitFor('[role="dialog"][aria-labelledby="recovery-codes-title"]');
    const codes = await driver.run(`done([...document.querySelectorAll('ul[aria-label="Recovery codes"] li span')].map((s) => s.textContent))`);
    assert.ok(codes.length >= 8 && codes.every((code) => code.length >= 8), JSON.stringify(codes));
    await shot(driver, "recovery-codes");
    await activate(driver, "Close", named("Close"));
    // A passphrase just set still has to be given once to unlock.
    await driver.waitFor('[data-screen="lock"]');
    await eventually("the lock field focused", async () => (await focused(driver))?.id === "lock-passphrase");
    await keys(driver, PASSPHRASE, KEY.Enter);
    await driver.waitFor('nav[aria-label="Main"]');
    assert.equal(await driver.text("header h1"), "Dashboard");
    assert.equal(await command(driver, "has_passphrase"), true);

    // ----- lock and unlock, by keyboard -----
    await activate(driver, "Lock App", named("Lock App"));
    await driver.waitFor('[data-screen="lock"]');
    await shot(driver, "lock");
    await eventually("the lock field focused", async () => (await focused(driver))?.id === "lock-passphrase");
    await keys(driver, PASSPHRASE, KEY.Enter);
    await driver.waitFor('nav[aria-label="Main"]');

    // ----- the wizard: step 1 and a grantor by keyboard, the other parties typed in -----
    await activate(driver, "Trusts in the sidebar", named("Trusts"));
    await eventually("the trusts page", async () => (await driver.text("header h1")) === "Trusts");
    await activate(driver, "+ New Trust", named("+ New Trust"));
    await driver.waitFor("#wizard-trust-name");
    await tabTo(driver, "the trust name", withId("wizard-trust-name"));
    await keys(driver, "Alder Family Trust");
    await activate(driver, "the revocable type", startsWith("Revocable Trust"));
    await tabTo(driver, "the state", withId("wizard-trust-state"));
    await keys(driver, "Cal");
    await eventually("California chosen", async () => (await value(driver, "#wizard-trust-state")) === "CA");
    await tabTo(driver, "the tax id", named("Tax Identification Number"));
    await keys(driver, "123456789");
    await eventually("the tax id formatted", async () => (await value(driver, 'input[aria-label="Tax Identification Number"]')) === "12-3456789");
    await shot(driver, "wizard-step1");
    await activate(driver, "Next", named("Next"));
    await waitText(driver, "No grantors added");
    await activate(driver, "+ Add Grantor", named("+ Add Grantor"));
    await tabTo(driver, "the grantor's name", named("Grantor 1 name"));
    await keys(driver, "Ruth Alder");
    await tabTo(driver, "the grantor's email", named("Grantor 1 email"));
    await keys(driver, "ruth@example.com");
    await tabTo(driver, "the grantor's address", named("Grantor 1 address"));
    await keys(driver, "1 Elm Street");

    await press(driver, "+ Add Trustee");
    await fill(driver, "Trustee 1 name", "Paul Alder");
    await press(driver, "+ Add Beneficiary");
    await fill(driver, "Beneficiary 1 name", "Ann Alder");
    await fill(driver, "Beneficiary 1 percentage", "100");
    await press(driver, "+ Add Trust Protector");
    await fill(driver, "Trust protector 1 name", "Mia Guard");
    await shot(driver, "wizard-step2");
    await press(driver, "Next");

    // ----- step 3: the document panel; clauses chosen and one rewritten -----
    await driver.waitFor('[data-panel="trust-document"]');
    [trustId] = (await command(driver, "get_trusts")).map((trust) => trust.id);
    await press(driver, "+/- Clauses", '[data-panel="trust-document"]');
    const modal = '[data-modal="clause-editor"]';
    await driver.waitFor(`${modal} li[data-clause]`);
    await press(driver, "Trustee", modal);
    await clickOn(driver, await driver.waitFor(`${modal} li[data-clause="trustee_appointment"] input[type="checkbox"]`));
    await press(driver, "Core", modal);
    await clickOn(driver, await button(driver, /^Expand/, `${modal} li[data-clause="trust_declaration"]`));
    const declaration = await driver.waitFor(`${modal} li[data-clause="trust_declaration"] [role="textbox"]`);
    await clickOn(driver, declaration);
    await chord(driver, KEY.Control, KEY.End);
    await keys(driver, " REWRITTEN FOR THE ALDERS.");
    const clauses = async () => JSON.parse(JSON.parse(await command(driver, "get_trust_clause_configs", { trustId })).clauses);
    await eventually("the rewritten clause stored", async () =>
      (await clauses()).find((c) => c.clause_id === "trust_declaration")?.custom_text?.endsWith(" REWRITTEN FOR THE ALDERS."), 20000);
    assert.equal((await clauses()).find((c) => c.clause_id === "trustee_appointment").is_included, true);
    await shot(driver, "clause-editor");
    await press(driver, "Done", modal);
    await press(driver, "Save & Complete Trust");
    await eventually("the trusts page", async () => (await driver.text("header h1")) === "Trusts");

    // ----- the detail page: the other kinds and three assets through the entity form -----
    await press(driver, "View Alder Family Trust");
    const tabButton = (title) => button(driver, new RegExp(`${title}\\s*\\d+ items?$`));
    await tabButton("Assets");
    const form = 'form, [role="form"]';

    // The first asset by keyboard only.
    await clickOn(driver, await tabButton("Assets"));
    await activate(driver, "+ Add asset", named("+ Add asset"));
    await driver.waitFor(form);
    await tabTo(driver, "the asset's name", named("Name *"));
    await keys(driver, "Family home");
    await tabTo(driver, "the asset type", named("Asset Type *"));
    await keys(driver, "Real");
    await eventually("Real Estate chosen", async () =>
      (await driver.run(`done([...document.querySelectorAll("select")].find((s) => [...s.labels].some((l) => l.textContent.trim() === "Asset Type *"))?.value)`)) === "real_estate");
    await tabTo(driver, "the value", named("Value ($)"));
    await keys(driver, "450000");
    await shot(driver, "entity-form");
    await activate(driver, "Save", named("Save"));
    await eventually("the form closed", async () => (await driver.find(form)) === null);

    for (const [name, type, amount] of [["Checking account", "bank_account", "12500.50"], ["Family car", "vehicle", "18000"]]) {
      await press(driver, "+ Add asset");
      await driver.waitFor(form);
      await fill(driver, "Name *", name, form);
      await choose(driver, "Asset Type *", type, form);
      await fill(driver, "Value ($)", amount, form);
      await press(driver, "Save", form);
      await eventually("the form closed", async () => (await driver.find(form)) === null);
    }
    await clickOn(driver, await tabButton("Representatives"));
    await press(driver, "+ Add representative");
    await driver.waitFor(form);
    await fill(driver, "Name *", "Lee Counsel", form);
    await fill(driver, "Email", "lee@example.com", form);
    await fill(driver, "Phone", "5559876543", form);
    await press(driver, "Save", form);
    await eventually("the form closed", async () => (await driver.find(form)) === null);
    await clickOn(driver, await tabButton("Meetings"));
    await press(driver, "+ Add Meeting");
    await driver.waitFor(form);
    await fill(driver, "Meeting Name", "First meeting", form);
    await fill(driver, "Meeting Date", "2026-04-01", form);
    await press(driver, "Save", form);
    await eventually("the form closed", async () => (await driver.find(form)) === null);
    await shot(driver, "detail");

    const entities = await command(driver, "get_entities", { trustId });
    assert.deepEqual(
      {
        grantors: entities.grantors.map((e) => e.name),
        trustees: entities.trustees.map((e) => e.name),
        beneficiaries: entities.beneficiaries.map((e) => e.name),
        trust_protectors: entities.trust_protectors.map((e) => e.name),
        representatives: entities.representatives.map((e) => e.name),
        meeting_minutes: entities.meeting_minutes.map((e) => e.name),
        assets: entities.assets.map((e) => [e.name, e.asset_type, e.value]).sort(),
      },
      {
        grantors: ["Ruth Alder"], trustees: ["Paul Alder"], beneficiaries: ["Ann Alder"], trust_protectors: ["Mia Guard"],
        representatives: ["Lee Counsel"], meeting_minutes: ["First meeting"],
        assets: [["Checking account", "bank_account", 1250050], ["Family car", "vehicle", 1800000], ["Family home", "real_estate", 45000000]],
      },
    );
    assert.equal(await command(driver, "get_trust_tax_id", { trustId }), "12-3456789");

    // ----- terms edited and previewed -----
    await clickOn(driver, await tabButton("Terms"));
    const panel = '[data-panel="trust-document"]';
    await press(driver, "Edit Document", panel);
    const editor = await driver.waitFor(`${panel} [role="textbox"]`);
    await clickOn(driver, editor);
    await chord(driver, KEY.Control, KEY.End);
    await keys(driver, KEY.Enter, "Signed in the presence of the Alder family.");
    await press(driver, "Save", panel);
    await waitText(driver, "Terms saved successfully!");
    await press(driver, "OK");
    const stored = await command(driver, "get_trust", { id: trustId });
    assert.match(stored.terms ?? "", /Signed in the presence of the Alder family\.$/);
    assert.match(stored.terms, /REWRITTEN FOR THE ALDERS\./);
    await press(driver, "Edit Document", panel);
    await press(driver, "Preview", panel);
    await eventually("the preview", async () => (await pageText(driver)).includes("Alder Family Trust") && (await pageText(driver)).includes("REWRITTEN FOR THE ALDERS."));
    await shot(driver, "preview");
    await press(driver, "Edit", panel);
    await press(driver, "Cancel", panel);
    await button(driver, "Edit Document", panel);

    // ----- the exports through the real save dialog, every file read back -----
    const termsPdf = path.join(exports, "alder-terms.pdf");
    const termsDocx = path.join(exports, "alder-terms.docx");
    const certificate = path.join(exports, "alder-certificate.pdf");
    await exportFrom(driver, "Export Terms PDF", "Keep Hidden (****)", "Save Trust Terms PDF", termsPdf);
    await exportFrom(driver, "Export DOCX", "Keep Hidden (****)", "Save Trust Terms DOCX", termsDocx);
    await exportFrom(driver, "Export Certificate", "Keep Masked (****)", "Save Certificate PDF", certificate);
    const pdf = pdfText(termsPdf);
    assert.match(pdf, /Alder Family Trust/i);
    assert.match(pdf, /REWRITTEN FOR THE ALDERS\./);
    assert.match(pdf, /Ruth Alder/);
    const docx = docxText(termsDocx, exports);
    assert.match(docx, /Alder Family Trust/i);
    assert.match(docx, /REWRITTEN FOR THE ALDERS\./);
    const certificateText = pdfText(certificate);
    assert.match(certificateText, /Alder Family Trust/i);
    assert.match(certificateText, /Paul Alder/);
    assert.doesNotMatch(certificateText, /12-3456789/, "the tax id is masked");

    // ----- settings changed, and the full backup exported -----
    await press(driver, "Settings", 'nav[aria-label="Main"]');
    await eventually("the settings page", async () => (await pageText(driver)).includes("Auto-lock Timeout"));
    await clickOn(driver, await element(driver, "the Auto-save switch", `return [...document.querySelectorAll('[role="switch"]')].find((s) => (s.getAttribute("aria-label") || s.textContent).includes("Auto-save")) ?? null;`));
    await eventually("auto-save off", async () =>
      (await driver.run(`done(JSON.parse(localStorage.getItem("keldravine-settings") ?? "{}").state?.autoSave)`)) === false);
    await choose(driver, "Auto-lock Timeout", "10");
    await eventually("the timeout stored", async () => (await command(driver, "get_inactivity_timeout")) === 10);
    await shot(driver, "settings");
    await press(driver, "Export Data (JSON)");
    await answerSave("Save Backup", backup);
    await waitText(driver, "Backup saved successfully!", 30000);
    const written = JSON.parse(fs.readFileSync(backup, "utf8"));
    assert.equal(JSON.stringify(written).includes("Alder Family Trust"), true);
  } catch (error) {
    await shot(driver, "failed").catch(() => {});
    throw error;
  } finally {
    await driver.close();
  }
  assert.deepEqual(await closeAndWait(app, window), { code: 0, signal: null });

  // ----- the backup imported into a second data folder started afresh -----
  const second = envFor("second");
  fs.mkdirSync(second.HOME, { recursive: true });
  ({ app, window, driver } = await startDriven(second));
  focusWindow(window);
  try {
    await driver.waitFor('[data-screen="setup"]');
    await fill(driver, "Passphrase", PASSPHRASE);
    await fill(driver, "Confirm Passphrase", PASSPHRASE);
    await press(driver, "Set Passphrase");
    await press(driver, "Close", '[role="dialog"]');
    await press(driver, "Settings", 'nav[aria-label="Main"]');
    await press(driver, "Import Data (JSON)");
    await answerOpen("Select Backup File", backup);
    await waitText(driver, "Imported 1 trust(s) successfully.", 30000);
    await shot(driver, "imported");
    const [imported] = await command(driver, "get_trusts");
    assert.equal(imported.name, "Alder Family Trust");
    assert.notEqual(imported.id, trustId, "imported under a new id");
    const importedEntities = await command(driver, "get_entities", { trustId: imported.id });
    assert.deepEqual(importedEntities.assets.map((a) => a.name).sort(), ["Checking account", "Family car", "Family home"]);
    assert.deepEqual(importedEntities.grantors.map((g) => g.name), ["Ruth Alder"]);
  } finally {
    await driver.close();
  }
  assert.deepEqual(await closeAndWait(app, window), { code: 0, signal: null });

  // ----- a plain restart of the first data folder, checked from outside -----
  const plain = start([], env, { command: executable });
  window = await findWindow();
  const lockShot = path.join(outputDir, "window-road-plain-restart.png");
  // The gate screens are dark whatever the theme; the routed screens are light.
  await eventually("the lock screen painted", () => {
    const { r, g, b } = meanColour(window, lockShot);
    return r + g + b < 3 * 110;
  });
  assert.deepEqual(await closeAndWait(plain, window), { code: 0, signal: null });
  assert.equal(sql(database, "SELECT name FROM trusts"), "Alder Family Trust");
  assert.equal(sql(database, `SELECT count(*) FROM assets WHERE trust_id = '${trustId}'`), "3");
  assert.equal(sql(database, "SELECT value FROM settings WHERE key = 'inactivity_timeout'"), "10");

  // Driven once more: the same start shows the lock screen and the page's setting kept.
  ({ app, window, driver } = await startDriven(env));
  try {
    await driver.waitFor('[data-screen="lock"]');
    assert.equal(
      await driver.run(`done(JSON.parse(localStorage.getItem("keldravine-settings") ?? "{}").state?.autoSave)`),
      false,
    );
  } finally {
    await driver.close();
  }
  assert.deepEqual(await closeAndWait(app, window), { code: 0, signal: null });
  fs.rmSync(root, { recursive: true, force: true });
});
