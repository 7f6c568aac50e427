// The main road through the real window, as a person takes it: a first start with set-up and
// recovery codes, lock and unlock, a trust made in the wizard (tax id, a party of each kind the
// wizard offers), three assets and the other kinds through the entity form, clauses chosen and
// one rewritten, terms edited and previewed, the terms PDF and DOCX and the certificate exported
// through the real save dialog, a full backup exported and imported into a second data folder
// started afresh, settings changed; then a plain start of the executable users have (no
// automation), checked from outside, and one more driven start that opens at the lock screen with
// everything kept. Every main screen is photographed at 1200x800 and 800x600, in light and dark.
// The second test walks set-up, unlock, the wizard and an entity form with the keyboard only.

import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import {
  answerFileDialog, applicationLines, baseEnv, closeAndWait, commands, eventually, executable, findWindow, outputDir, start,
  sleep, startDriven, stopApp, tempRoot, xdotool,
} from "./harness.mjs";

// ----- the page, through WebDriver -----
const PASSPHRASE = "correct-horse-1";
const KEY = { Tab: "\uE004", Enter: "\uE007", Escape: "\uE00C", Space: "\uE00D", End: "\uE010", Control: "\uE009", Shift: "\uE008" };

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
// indicator shows (the ring is drawn on :focus-visible).
function focused(driver) {
  return driver.run(`
    const e = document.activeElement;
    if (!e || e === document.body) return done(null);
    const labels = [...(e.labels ?? [])].map((l) => l.textContent.trim()).join(" ");
    const style = getComputedStyle(e);
    const ring = (style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0) || style.boxShadow !== "none";
    // WebKit hands a date or time field's focus to its inner segments: the field's ring is drawn
    // through :focus-within there (index.css).
    const segmented = /^(date|time|datetime-local)$/.test(e.type ?? "");
    done({
      id: e.id, tag: e.tagName.toLowerCase(), type: e.type ?? "", value: "value" in e ? String(e.value) : null,
      checked: e.type === "checkbox" ? e.checked : null,
      focusVisible: e.matches(":focus-visible") || (segmented && e.matches(":focus-within")),
      name: (e.getAttribute("aria-label") || labels || e.textContent || "").trim().replace(/\\s+/g, " "),
      visible: ring,
    });`);
}

// A name as read, without the icon that leads some of them.
const bare = (name) => name.replace(/^[^\p{L}\p{N}+]+/u, "");
const named = (text) => (stop) => bare(stop.name) === text;
const startsWith = (text) => (stop) => bare(stop.name).startsWith(text);
const withId = (id) => (stop) => stop.id === id;

// With a size, the picture must have it: a web view still resizing gives a picture of the old size.
async function shot(driver, name, size) {
  const file = path.join(outputDir, `window-road-${name}.png`);
  await eventually(`the screenshot ${name}`, async () => {
    await driver.screenshot(file);
    if (!size) return true;
    const png = fs.readFileSync(file);
    return png.readUInt32BE(16) === size[0] && png.readUInt32BE(20) === size[1];
  });
}

// Presses Tab (or Shift+Tab) until the focus is on what `wanted` accepts; after every key the
// focused element is read and must show its focus. Gives the stop.
async function tabTo(driver, what, wanted, { limit = 80, back = false } = {}) {
  const passed = [];
  for (let i = 0; i < limit; i++) {
    if (back) await chord(driver, KEY.Shift, KEY.Tab);
    else await keys(driver, KEY.Tab);
    const stop = await focused(driver);
    if (!stop) continue;
    if (!stop.visible) await shot(driver, "focus-not-shown").catch(() => {});
    assert.ok(stop.focusVisible && stop.visible, `the focus shows on ${stop.tag} "${stop.name}" (${stop.id})`);
    if (wanted(stop)) return stop;
    passed.push(stop.name || stop.id);
  }
  throw new Error(`Tab never reached ${what}; passed: ${passed.join(" | ")}`);
}

// Tabs to the control and presses Enter on it; where the focus then rests on a control (a new
// screen may put it on its first field), that control shows it.
async function activate(driver, what, wanted, options) {
  const stop = await tabTo(driver, what, wanted, options);
  await keys(driver, KEY.Enter);
  const after = await focused(driver);
  if (after?.focusVisible) assert.ok(after.visible, `the focus shows on ${after.tag} "${after.name}" after Enter on "${stop.name}"`);
  return stop;
}

// An element found by a script (`return` the element); its WebDriver reference.
async function element(driver, what, script, ...args) {
  return eventually(what, async () => {
    const found = await driver.session("POST", "/execute/sync", { script, args });
    return found ? Object.values(found)[0] : null;
  });
}

// The visible, enabled button whose name (leading icon aside) is `text` (a string, or a RegExp),
// inside the first element matching `scope`.
function button(driver, text, scope = "body") {
  return element(driver, `the button "${text}"`, `
    const [text, scope, exact] = arguments;
    const root = document.querySelector(scope);
    if (!root) return null;
    const matches = (b) => {
      const name = (b.getAttribute("aria-label") || b.textContent).trim().replace(/\\s+/g, " ");
      const plain = name.replace(/^[^\\p{L}\\p{N}+]+/u, "");
      return exact ? name === text || plain === text : new RegExp(text).test(name);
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
// The keys may still be on their way when WebDriver answers: waits until the field shows
// `expected` (the text as typed unless a mask formats it; null when nothing can be read back).
async function fill(driver, label, text, scope, expected = text) {
  const ref = await control(driver, label, scope);
  await driver.session("POST", `/element/${ref}/clear`, {});
  await typeInto(driver, ref, text);
  if (expected === null) return;
  await eventually(`"${expected}" in the field "${label}"`, async () =>
    (await driver.session("POST", "/execute/sync", { script: "return arguments[0].value", args: [{ "element-6066-11e4-a52e-4f735466cecf": ref }] })) === expected);
}
async function choose(driver, label, value, scope) {
  const ref = await control(driver, label, scope);
  await driver.session("POST", "/execute/sync", {
    script: `const [e, v] = arguments; e.focus(); const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set;
             set.call(e, v); e.dispatchEvent(new Event("change", { bubbles: true }));`,
    args: [{ "element-6066-11e4-a52e-4f735466cecf": ref }, value],
  });
}

// A date field's segments take keys in the locale's order; the date is set as its picker would.
async function pick(driver, label, date, scope) {
  const ref = await control(driver, label, scope);
  await driver.session("POST", "/execute/sync", {
    script: `const [e, v] = arguments; e.focus(); const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
             set.call(e, v); e.dispatchEvent(new Event("input", { bubbles: true })); e.dispatchEvent(new Event("change", { bubbles: true }));`,
    args: [{ "element-6066-11e4-a52e-4f735466cecf": ref }, date],
  });
  await eventually(`${date} in the field "${label}"`, async () =>
    (await driver.session("POST", "/execute/sync", { script: "return arguments[0].value", args: [{ "element-6066-11e4-a52e-4f735466cecf": ref }] })) === date);
}

const pageText = (driver) => driver.run(`done(document.body.innerText)`);
const waitText = (driver, text, timeoutMs) =>
  eventually(`the text "${text}"`, async () => (await pageText(driver)).includes(text), timeoutMs);
const value = (driver, selector) => driver.run(`done(document.querySelector(arguments[0])?.value ?? null)`, selector);
const heading = (driver) => driver.text("header h1");

// ----- screenshots at both sizes, light and dark -----

const SIZES = [[1200, 800], [800, 600]];

// Photographs the screen at each size, and in dark mode too where the screen follows it (the
// gate screens have fixed colours). The toggle is clicked from the script, as an open modal
// covers the sidebar.
// `at`: the element brought to the top of the window, where the screen's subject is below the fold.
async function shots(driver, window, name, { dark = true, top = true, at = null } = {}) {
  for (const [width, height] of SIZES) {
    await driver.resize(window, width, height);
    if (top) await driver.run(`for (const e of [document.scrollingElement, ...document.querySelectorAll("*")]) if (e && e.scrollTop) e.scrollTop = 0; done(null);`);
    if (at) await driver.run(`document.querySelector(arguments[0]).scrollIntoView({ block: "start" }); done(null);`, at);
    await settled(driver);
    await shot(driver, `${name}-${width}x${height}`, [width, height]);
    if (!dark) continue;
    await setDark(driver, true);
    await shot(driver, `${name}-${width}x${height}-dark`, [width, height]);
    await setDark(driver, false);
  }
  await driver.resize(window, ...SIZES[0]);
}

// No colour or size still in transition, and the page painted since.
async function settled(driver) {
  await eventually("the transitions finished", async () =>
    (await driver.run(`done(document.getAnimations().filter((a) => a instanceof CSSTransition && a.playState === "running").length)`)) === 0);
  await driver.run(`requestAnimationFrame(() => requestAnimationFrame(() => done(null)));`);
}

async function setDark(driver, dark) {
  await driver.run(
    `const wanted = arguments[0] ? "Switch to Dark Mode" : "Switch to Light Mode";
     document.querySelector('button[aria-label="' + wanted + '"]')?.click(); done(null);`,
    dark,
  );
  await eventually(`dark mode ${dark ? "on" : "off"}`, async () =>
    (await driver.run(`done(!!document.querySelector("div.min-h-screen.dark"))`)) === dark);
  await settled(driver);
}

// Under Xvfb no window manager hands out the keyboard focus: the test gives it to the window, as
// a click on it would, so that the page has the focus that :focus styles need.
function focusWindow(window) {
  xdotool("windowfocus", "--sync", window);
}

// ----- files read back -----

const run = (program, args, options = {}) =>
  execFileSync(program, args, { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"], timeout: 120000, ...options });

const pdfText = (file) => run("pdftotext", ["-layout", file, "-"]);

// LibreOffice with a profile of its own, so that it neither reads nor locks the user's.
function docxText(file, folder) {
  const profile = `file://${path.join(folder, "lo-profile")}`;
  run("soffice", [`-env:UserInstallation=${profile}`, "--headless", "--convert-to", "txt:Text", "--outdir", folder, file], {
    env: { ...process.env, HOME: folder },
  });
  return fs.readFileSync(path.join(folder, path.basename(file).replace(/\.docx$/, ".txt")), "utf8");
}

// The window as painted, taken from outside with ImageMagick: its mean brightness and spread.
function brightness(window, file) {
  execFileSync("import", ["-window", window, file], { timeout: 20000 });
  const [mean, spread] = run("convert", [file, "-format", "%[fx:mean] %[fx:standard_deviation]", "info:"]).trim().split(" ").map(Number);
  return { mean, spread };
}

const sql = (db, query) => run("sqlite3", ["-readonly", db, query]).trim();

// ----- a driven start, always ended -----

// Runs `body` against a driven start of the window; a failure leaves a screenshot, and the window
// is closed (or, when it does not close, ended) whatever happened.
async function driven(env, name, body) {
  const { app, window, driver } = await startDriven(env);
  let failed = false;
  try {
    focusWindow(window);
    await body(driver, window);
  } catch (error) {
    failed = true;
    await shot(driver, `${name}-failed`).catch(() => {});
    const exited = await Promise.race([app.exited, sleep(100).then(() => null)]);
    console.error(`the window's process ${exited ? `had ended: ${JSON.stringify(exited)}` : "was still running"}; its last output:\n${app.stderr.slice(-4000)}\nthe driver's:\n${driver.stderr.slice(-2000)}`);
    throw error;
  } finally {
    await driver.close();
    if (failed) await stopApp(app);
  }
  assert.deepEqual(await closeAndWait(app, window), { code: 0, signal: null });
}

function envFor(root, name) {
  const env = baseEnv({
    XDG_DATA_HOME: path.join(root, name, "data"),
    XDG_CONFIG_HOME: path.join(root, name, "config"),
    HOME: path.join(root, name, "home"),
    DBUS_SESSION_BUS_ADDRESS: process.env.DBUS_SESSION_BUS_ADDRESS,
  });
  fs.mkdirSync(env.HOME, { recursive: true });
  return env;
}

// The detail page's Back button, just above the open tab's content.
const TAB_CONTENT = "main div.mb-6.space-y-3 > button";
const FORM = 'form[aria-label="New entry"], form[aria-label="Edit entry"]';
const PANEL = '[data-panel="trust-document"]';
const MODAL = '[data-modal="clause-editor"]';
const autoSaveStored = (driver) =>
  driver.run(`done(JSON.parse(localStorage.getItem("keldravine-settings") ?? "{}").state?.autoSave ?? null)`);

async function setUp(driver) {
  await driver.waitFor('[data-screen="setup"]');
  await fill(driver, "Passphrase", PASSPHRASE);
  await fill(driver, "Confirm Passphrase", PASSPHRASE);
  await press(driver, "Set Passphrase");
  await driver.waitFor('[role="dialog"][aria-labelledby="recovery-codes-title"]');
}

async function unlock(driver) {
  await driver.waitFor('[data-screen="lock"]');
  await fill(driver, "Passphrase", PASSPHRASE);
  await press(driver, "Unlock");
  await driver.waitFor('nav[aria-label="Main"]');
}

async function fillEntity(driver, fields) {
  await driver.waitFor(FORM);
  for (const [label, text, expected = text] of fields) await fill(driver, label, text, FORM, expected);
}

async function submitEntity(driver) {
  await press(driver, "Save", FORM);
  await eventually("the form closed", async () => (await driver.find(FORM)) === null);
}

async function openTab(driver, title) {
  await driver.click(`button[data-tab="${title}"]`);
  await driver.waitFor(`button[data-tab="${title}"][aria-pressed="true"]`);
}

test("the main road in the real window, a second data folder, then a plain restart checked from outside", { timeout: 600000 }, async () => {
  const root = tempRoot();
  const exports = path.join(root, "exports");
  fs.mkdirSync(exports);
  const env = envFor(root, "first");
  const database = path.join(env.XDG_DATA_HOME, "com.keldravine.desktop", "keldravine.db");
  const backup = path.join(exports, "backup.json");
  const termsPdf = path.join(exports, "alder-terms.pdf");
  const termsDocx = path.join(exports, "alder-terms.docx");
  const certificate = path.join(exports, "alder-certificate.pdf");
  let trustId;
  let grantorId;

  try {
    // ----- first start: set-up, the codes kept, lock and unlock -----
    await driven(env, "first", async (driver, window) => {
      await driver.waitFor('[data-screen="setup"]');
      await shots(driver, window, "setup", { dark: false });
      await setUp(driver);
      const codes = await driver.run(`done([...document.querySelectorAll('ul[aria-label="Recovery codes"] li span')].map((s) => s.textContent))`);
      assert.ok(codes.length >= 8 && codes.every((code) => code.length >= 8), JSON.stringify(codes));
      fs.writeFileSync(path.join(root, "codes.txt"), codes.join("\n"));
      await shots(driver, window, "recovery-codes", { dark: false });
      await press(driver, "Close", '[role="dialog"]');
      // A passphrase just set still has to be given once to unlock.
      await driver.waitFor('[data-screen="lock"]');
      await shots(driver, window, "lock", { dark: false });
      await unlock(driver);
      assert.equal(await heading(driver), "Dashboard");
      assert.equal(await command(driver, "has_passphrase"), true);
      await press(driver, "Lock App");
      await unlock(driver);
      await shots(driver, window, "dashboard-empty");

      // ----- the wizard: basics with a tax id, a party of every kind -----
      await press(driver, "Trusts", 'nav[aria-label="Main"]');
      await eventually("the trusts page", async () => (await heading(driver)) === "Trusts");
      await press(driver, "+ New Trust");
      await driver.waitFor("#wizard-trust-name");
      await fill(driver, "Trust Name", "Alder Family Trust");
      await press(driver, /^Revocable Trust/);
      await choose(driver, "Governing State", "CA");
      await eventually("California chosen", async () => (await value(driver, "#wizard-trust-state")) === "CA");
      await fill(driver, "Tax Identification Number", "123456789", "body", "12-3456789");
      await eventually("the tax id formatted", async () => (await value(driver, 'input[aria-label="Tax Identification Number"]')) === "12-3456789");
      await shots(driver, window, "wizard-step1");
      await press(driver, "Next");
      await waitText(driver, "No grantors added");
      await press(driver, "+ Add Grantor");
      await fill(driver, "Grantor 1 name", "Ruth Alder");
      await fill(driver, "Grantor 1 email", "ruth@example.com");
      await fill(driver, "Grantor 1 address", "1 Elm Street");
      await press(driver, "+ Add Trustee");
      await fill(driver, "Trustee 1 name", "Paul Alder");
      await press(driver, "+ Add Beneficiary");
      await fill(driver, "Beneficiary 1 name", "Ann Alder");
      await fill(driver, "Beneficiary 1 percentage", "100");
      await press(driver, "+ Add Trust Protector");
      await fill(driver, "Trust protector 1 name", "Mia Guard");
      await shots(driver, window, "wizard-step2");
      await press(driver, "Next");

      // ----- step 3: the document panel; clauses chosen and one rewritten -----
      await driver.waitFor(PANEL);
      await shots(driver, window, "wizard-step3");
      [trustId] = (await command(driver, "get_trusts")).map((trust) => trust.id);
      await press(driver, "+/- Clauses", PANEL);
      await driver.waitFor(`${MODAL} li[data-clause]`);
      await press(driver, "Trustee", MODAL);
      await clickOn(driver, await driver.waitFor(`${MODAL} li[data-clause="trustee_appointment"] input[type="checkbox"]`));
      await press(driver, "Core", MODAL);
      await clickOn(driver, await button(driver, /^Expand/, `${MODAL} li[data-clause="trust_declaration"]`));
      const declaration = await driver.waitFor(`${MODAL} li[data-clause="trust_declaration"] [role="textbox"]`);
      await clickOn(driver, declaration);
      await chord(driver, KEY.Control, KEY.End);
      await keys(driver, " REWRITTEN FOR THE ALDERS.");
      const clauses = async () => JSON.parse(JSON.parse(await command(driver, "get_trust_clause_configs", { trustId })).clauses);
      await eventually("the rewritten clause stored", async () =>
        (await clauses()).find((c) => c.clause_id === "trust_declaration")?.custom_text?.endsWith(" REWRITTEN FOR THE ALDERS."), 30000);
      assert.equal((await clauses()).find((c) => c.clause_id === "trustee_appointment").is_included, true);
      await shots(driver, window, "clause-editor");
      await press(driver, "Done", MODAL);
      await eventually("the clause editor closed", async () => (await driver.find(MODAL)) === null);
      await press(driver, "Save & Complete Trust");
      await eventually("the trusts page", async () => (await heading(driver)) === "Trusts");
      await waitText(driver, "Alder Family Trust");
      await shots(driver, window, "trusts-list");

      // ----- the detail page: three assets and the other kinds through the entity form -----
      await press(driver, "View Alder Family Trust");
      await driver.waitFor('button[data-tab="Assets"]');
      await shots(driver, window, "detail-overview");
      await openTab(driver, "Assets");
      for (const [name, type, amount] of [["Family home", "real_estate", "450000"], ["Checking account", "bank_account", "12500.50"], ["Family car", "vehicle", "18000"]]) {
        await press(driver, "+ Add asset");
        await fillEntity(driver, [["Name *", name]]);
        await choose(driver, "Asset Type *", type, FORM);
        await fill(driver, "Value ($)", amount, FORM);
        if (name === "Family car") {
          await driver.run(`document.querySelector(arguments[0]).scrollIntoView({ block: "start" }); done(null);`, FORM);
          await shots(driver, window, "entity-form", { top: false });
        }
        await submitEntity(driver);
      }
      await openTab(driver, "Representatives");
      await press(driver, "+ Add representative");
      await fillEntity(driver, [["Name *", "Lee Counsel"], ["Email", "lee@example.com"], ["Phone", "5559876543", "(555) 987-6543"]]);
      await submitEntity(driver);
      await openTab(driver, "Meetings");
      await press(driver, "+ Add Meeting");
      await fillEntity(driver, [["Meeting Name", "First meeting"]]);
      await pick(driver, "Meeting Date", "2026-04-01", FORM);
      await submitEntity(driver);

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
      assert.match(entities.meeting_minutes[0].meeting_date, /^2026-04-01/);
      grantorId = entities.grantors[0].id;
      assert.equal(await command(driver, "get_trust_tax_id", { trustId }), "12-3456789");
      for (const tab of ["Beneficiaries", "Trustees", "Grantors", "Representatives", "Trust Protectors", "Assets", "Documents", "Meetings", "Tax ID"]) {
        await openTab(driver, tab);
        await shots(driver, window, `detail-${tab.toLowerCase().replace(/ /g, "-")}`, { at: TAB_CONTENT });
      }

      // ----- terms edited and previewed -----
      await openTab(driver, "Terms");
      await press(driver, "Edit Document", PANEL);
      const editor = await driver.waitFor(`${PANEL} [role="textbox"]`);
      await clickOn(driver, editor);
      await chord(driver, KEY.Control, KEY.End);
      await keys(driver, KEY.Enter, "Signed in the presence of the Alder family.");
      await eventually("the typed line in the editor", async () =>
        (await driver.run(`done(document.querySelector(arguments[0]).innerText)`, `${PANEL} [role="textbox"]`)).includes("Signed in the presence of the Alder family."));
      await shots(driver, window, "documents-editing", { at: TAB_CONTENT });
      await press(driver, "Save", PANEL);
      await waitText(driver, "Terms saved successfully!");
      await press(driver, "OK");
      const stored = await command(driver, "get_trust", { id: trustId });
      assert.match(stored.terms ?? "", /Signed in the presence of the Alder family\.\s*$/);
      assert.match(stored.terms, /REWRITTEN FOR THE ALDERS\./);
      await press(driver, "Edit Document", PANEL);
      await press(driver, "Preview", PANEL);
      await eventually("the preview", async () => {
        const text = await driver.text('[data-terms="preview"]');
        return text?.includes("Alder Family Trust") && text.includes("REWRITTEN FOR THE ALDERS.") && text.includes("Ruth Alder");
      });
      await shots(driver, window, "documents-preview", { at: TAB_CONTENT });
      await press(driver, "Cancel", PANEL);
      await button(driver, "Edit Document", PANEL);
      await shots(driver, window, "documents-panel", { at: TAB_CONTENT });

      // ----- the exports through the real save dialog, every file read back -----
      for (const [label, keep, title, file] of [
        ["Export Terms PDF", "Keep Hidden (****)", "Save Trust Terms PDF", termsPdf],
        ["Export DOCX", "Keep Hidden (****)", "Save Trust Terms DOCX", termsDocx],
        ["Export Certificate", "Keep Masked (****)", "Save Certificate PDF", certificate],
      ]) {
        await press(driver, label, PANEL);
        await press(driver, keep);
        await answerFileDialog(title, file);
        focusWindow(window);
        await waitText(driver, "Export Complete", 60000);
        await press(driver, "OK");
        await eventually("the message closed", async () => !(await pageText(driver)).includes("Export Complete"));
        assert.ok(fs.statSync(file).size > 0, file);
      }

      // ----- amendments and a grantor's versions -----
      await driver.click('button[data-tab="Amendments"]');
      await eventually("the amendments page", async () => (await heading(driver)) === "Amendments");
      await waitText(driver, "No amendments yet.");
      await shots(driver, window, "amendments");
      await press(driver, "New Amendment");
      await eventually("the new amendment page", async () => (await heading(driver)) === "New Amendment");
      await shots(driver, window, "amendment-new");
      await driver.run(`history.pushState(null, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate")); done(null);`,
        `/trust/${trustId}/versions/${grantorId}`);
      await eventually("the versions page", async () => (await heading(driver)) === "Grantor Version History");
      await waitText(driver, "Ruth Alder");
      await shots(driver, window, "versions");

      // ----- settings: one kept in local storage, one by a command; the full backup -----
      await press(driver, "Settings", 'nav[aria-label="Main"]');
      await eventually("the settings page", async () => (await pageText(driver)).includes("Auto-lock Timeout"));
      assert.equal(await autoSaveStored(driver), null);
      await press(driver, "Auto-save");
      await eventually("auto-save off in local storage", async () => (await autoSaveStored(driver)) === false);
      await choose(driver, "Auto-lock Timeout", "10");
      await eventually("the timeout stored", async () => (await command(driver, "get_inactivity_timeout")) === 10);
      await shots(driver, window, "settings");
      await press(driver, "Export Data (JSON)");
      await answerFileDialog("Save Backup", backup);
      focusWindow(window);
      await waitText(driver, "Backup saved successfully!", 60000);
    });

    // The files, read back from outside.
    const pdf = pdfText(termsPdf);
    assert.match(pdf, /Alder Family Trust/i);
    assert.match(pdf, /REWRITTEN FOR THE ALDERS\./);
    assert.match(pdf, /Ruth Alder/);
    const docx = docxText(termsDocx, exports);
    assert.match(docx, /Alder Family Trust/i);
    assert.match(docx, /REWRITTEN FOR THE ALDERS\./);
    assert.match(docx, /Ruth Alder/);
    const certificateText = pdfText(certificate);
    assert.match(certificateText, /Alder Family Trust/i);
    assert.match(certificateText, /Paul Alder/);
    assert.doesNotMatch(certificateText, /12-3456789/, "the tax id is masked");
    const written = JSON.parse(fs.readFileSync(backup, "utf8"));
    const writtenText = JSON.stringify(written);
    for (const name of ["Alder Family Trust", "Ruth Alder", "Paul Alder", "Ann Alder", "Mia Guard", "Family home", "Checking account", "Family car", "Lee Counsel"]) {
      assert.ok(writtenText.includes(name), `the backup holds ${name}`);
    }

    // ----- the backup imported into a second data folder started afresh -----
    await driven(envFor(root, "second"), "second", async (driver, window) => {
      await setUp(driver);
      await press(driver, "Close", '[role="dialog"]');
      await unlock(driver);
      await press(driver, "Settings", 'nav[aria-label="Main"]');
      await press(driver, "Import Data (JSON)");
      await answerFileDialog("Select Backup File", backup, { open: true });
      focusWindow(window);
      // This folder's passphrase record is its own, so its key is another: the backup's values open
      // with the passphrase the backup was made under.
      await driver.waitFor('[role="dialog"] input[type="password"]');
      await fill(driver, "Backup passphrase", PASSPHRASE, '[role="dialog"]');
      await press(driver, "Import", '[role="dialog"]');
      await waitText(driver, "Imported 1 trust(s) successfully.", 60000);
      await press(driver, "Trusts", 'nav[aria-label="Main"]');
      await eventually("the imported trust in the list", async () => (await button(driver, "View Alder Family Trust")) !== null);
      await shot(driver, "imported-trusts-list");
      const [imported] = await command(driver, "get_trusts");
      assert.equal(imported.name, "Alder Family Trust");
      const importedEntities = await command(driver, "get_entities", { trustId: imported.id });
      assert.deepEqual(importedEntities.assets.map((a) => a.name).sort(), ["Checking account", "Family car", "Family home"]);
      assert.deepEqual(importedEntities.grantors.map((g) => g.name), ["Ruth Alder"]);
      assert.deepEqual(importedEntities.trust_protectors.map((g) => g.name), ["Mia Guard"]);
      // The personal values read as typed, sealed again under this folder's key.
      assert.equal(importedEntities.grantors[0].email, "ruth@example.com");
      assert.equal(await command(driver, "get_trust_tax_id", { trustId: imported.id }), "12-3456789");
    });

    // ----- a plain restart of the first data folder, checked from outside -----
    const plain = start([], env, { command: executable });
    try {
      const window = await findWindow();
      const painted = path.join(outputDir, "window-road-plain-restart.png");
      // Unpainted, the window is plain black or white; the lock screen is a white card on a dark
      // ground (the routed screens are mostly light).
      await eventually("the lock screen painted", () => {
        const { mean, spread } = brightness(window, painted);
        return mean > 0.1 && mean < 0.5 && spread > 0.2;
      }, 60000);
      assert.deepEqual(await closeAndWait(plain, window), { code: 0, signal: null });
      const failures = applicationLines(plain.stderr).filter((line) => /^keldravine: fatal|^Failed to |^Database initialization failed/.test(line));
      assert.deepEqual(failures, [], plain.stderr);
    } finally {
      await stopApp(plain);
    }
    assert.equal(sql(database, "PRAGMA integrity_check"), "ok");
    assert.equal(sql(database, "SELECT count(*) FROM trusts"), "1");
    assert.equal(sql(database, `SELECT count(*) FROM assets WHERE trust_id = '${trustId}'`), "3");
    assert.equal(sql(database, "SELECT value FROM settings WHERE key = 'inactivity_timeout'"), "10");

    // ----- driven once more: the lock screen first, then everything kept -----
    await driven(env, "again", async (driver, window) => {
      await driver.waitFor('[data-screen="lock"]');
      await press(driver, "Forgot passphrase?");
      await driver.waitFor('[data-screen="recovery"]');
      await shots(driver, window, "recovery", { dark: false });
      // A code kept at set-up is still good after the restarts; checking it uses none up.
      const [kept] = fs.readFileSync(path.join(root, "codes.txt"), "utf8").split("\n");
      await fill(driver, "Recovery Code", kept, "body", null);
      await press(driver, "Verify Code");
      await driver.waitFor("#recovery-passphrase");
      await shots(driver, window, "recovery-new-passphrase", { dark: false });
      await press(driver, "Back to Lock Screen");
      await unlock(driver);
      assert.equal(await autoSaveStored(driver), false);
      const trusts = await command(driver, "get_trusts");
      assert.deepEqual(trusts.map((t) => t.name), ["Alder Family Trust"]);
      const entities = await command(driver, "get_entities", { trustId });
      assert.deepEqual(entities.assets.map((a) => a.name).sort(), ["Checking account", "Family car", "Family home"]);
      assert.equal((await command(driver, "get_trust", { id: trustId })).terms.includes("REWRITTEN FOR THE ALDERS."), true);
      await press(driver, "Settings", 'nav[aria-label="Main"]');
      await eventually("auto-save shown off", async () =>
        (await driver.run(`done(document.querySelector('[role="switch"][aria-label="Auto-save"]')?.getAttribute("aria-checked") ?? null)`)) === "false");
      await press(driver, "Dashboard", 'nav[aria-label="Main"]');
      await waitText(driver, "Alder Family Trust");
      await shots(driver, window, "dashboard");
    });
  } finally {
    fs.rmSync(root, { recursive: true, force: true });
  }
});

// ----- the keyboard walk -----

// Types text into the focused field and checks that it arrived there.
async function typeHere(driver, text, expected = text) {
  const before = await focused(driver);
  await keys(driver, text);
  await eventually(`"${expected}" typed into ${before?.name || before?.id}`, async () => {
    const now = await focused(driver);
    return now && now.id === before.id && now.name === before.name && now.value === expected;
  });
}

test("the keyboard walk in the real window: set-up, unlock, the wizard and an entity form with Tab, Enter and Space", { timeout: 300000 }, async () => {
  const root = tempRoot();
  try {
    await driven(envFor(root, "keys"), "keys", async (driver) => {
      // Set-up: the first field has the focus, and shows it.
      await driver.waitFor('[data-screen="setup"]');
      const first = await eventually("the passphrase field focused", async () => {
        const stop = await focused(driver);
        return stop?.id === "setup-passphrase" ? stop : null;
      });
      assert.ok(first.visible, "the focus shows on the first field");
      await typeHere(driver, PASSPHRASE);
      await tabTo(driver, "the confirmation", withId("setup-confirmation"));
      await typeHere(driver, PASSPHRASE);
      await keys(driver, KEY.Enter);
      await driver.waitFor('[role="dialog"][aria-labelledby="recovery-codes-title"]');
      await activate(driver, "Close", named("Close"));

      // Unlock, lock again from the header, unlock again.
      await driver.waitFor('[data-screen="lock"]');
      await eventually("the lock field focused", async () => (await focused(driver))?.id === "lock-passphrase");
      await typeHere(driver, PASSPHRASE);
      await keys(driver, KEY.Enter);
      await driver.waitFor('nav[aria-label="Main"]');
      await activate(driver, "Lock App", named("Lock App"));
      await driver.waitFor('[data-screen="lock"]');
      await eventually("the lock field focused", async () => (await focused(driver))?.id === "lock-passphrase");
      await typeHere(driver, PASSPHRASE);
      await keys(driver, KEY.Enter);
      await driver.waitFor('nav[aria-label="Main"]');

      // The wizard, step 1.
      await activate(driver, "Trusts in the sidebar", named("Trusts"));
      await eventually("the trusts page", async () => (await heading(driver)) === "Trusts");
      await activate(driver, "+ New Trust", named("+ New Trust"));
      await driver.waitFor("#wizard-trust-name");
      await tabTo(driver, "the trust name", withId("wizard-trust-name"));
      await typeHere(driver, "Birch Trust");
      await activate(driver, "the revocable type", startsWith("Revocable Trust"));
      await eventually("the type chosen", async () =>
        (await driver.run(`done([...document.querySelectorAll("button[aria-pressed=true]")].map((b) => b.textContent))`)).some((t) => t.startsWith("Revocable Trust")));
      await tabTo(driver, "the state", withId("wizard-trust-state"));
      await keys(driver, "Cal");
      await eventually("California chosen", async () => (await value(driver, "#wizard-trust-state")) === "CA");
      await tabTo(driver, "the tax id", named("Tax Identification Number"));
      await typeHere(driver, "987654321", "98-7654321");
      await activate(driver, "Next", named("Next"));

      // Step 2: a party of each kind, and Shift+Tab back to check one.
      await waitText(driver, "No grantors added");
      for (const [add, field, name] of [
        ["+ Add Grantor", "Grantor 1 name", "Ruth Birch"],
        ["+ Add Trustee", "Trustee 1 name", "Paul Birch"],
        ["+ Add Beneficiary", "Beneficiary 1 name", "Ann Birch"],
        ["+ Add Trust Protector", "Trust protector 1 name", "Mia Birch"],
      ]) {
        await activate(driver, add, named(add));
        await tabTo(driver, field, named(field));
        await typeHere(driver, name);
      }
      await tabTo(driver, "the beneficiary's name, backwards", named("Beneficiary 1 name"), { back: true });
      assert.equal((await focused(driver)).value, "Ann Birch");
      await activate(driver, "Next", named("Next"));

      // Step 3: the clause editor opened, one clause switched with Space, closed.
      await driver.waitFor(PANEL);
      await activate(driver, "+/- Clauses", named("+/- Clauses"));
      await driver.waitFor(`${MODAL} li[data-clause]`);
      await activate(driver, "the Trustee category", named("Trustee"));
      const box = await tabTo(driver, "a clause's checkbox", (stop) => stop.type === "checkbox" && stop.name.startsWith("Include "));
      await keys(driver, KEY.Space);
      await eventually("the clause switched", async () => (await focused(driver))?.checked === !box.checked);
      await activate(driver, "Done", named("Done"));
      await eventually("the clause editor closed", async () => (await driver.find(MODAL)) === null);
      await activate(driver, "Save & Complete Trust", named("Save & Complete Trust"));
      await eventually("the trusts page", async () => (await heading(driver)) === "Trusts");

      // An entity form: opened, filled and saved.
      await activate(driver, "the trust", named("View Birch Trust"));
      await driver.waitFor('button[data-tab="Assets"]');
      await activate(driver, "the Assets tab", startsWith("Assets"));
      await activate(driver, "+ Add asset", named("+ Add asset"));
      await driver.waitFor(FORM);
      await tabTo(driver, "the asset's name", named("Name *"));
      await typeHere(driver, "Lake cabin");
      await tabTo(driver, "the asset type", named("Asset Type *"));
      await keys(driver, "Real");
      await eventually("Real Estate chosen", async () => (await focused(driver))?.value === "real_estate");
      await tabTo(driver, "the value", named("Value ($)"));
      await typeHere(driver, "250000");
      await activate(driver, "Save", named("Save"));
      await eventually("the form closed", async () => (await driver.find(FORM)) === null);
      const [trust] = await command(driver, "get_trusts");
      const entities = await command(driver, "get_entities", { trustId: trust.id });
      assert.deepEqual(entities.assets.map((a) => [a.name, a.asset_type, a.value]), [["Lake cabin", "real_estate", 25000000]]);
      assert.deepEqual(
        [entities.grantors, entities.trustees, entities.beneficiaries, entities.trust_protectors].map((list) => list.map((e) => e.name)),
        [["Ruth Birch"], ["Paul Birch"], ["Ann Birch"], ["Mia Birch"]],
      );
      assert.equal(await command(driver, "get_trust_tax_id", { trustId: trust.id }), "98-7654321");
    });
  } finally {
    fs.rmSync(root, { recursive: true, force: true });
  }
});
