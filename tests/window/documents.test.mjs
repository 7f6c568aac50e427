// The document panel and the clause editor in the real window (the WebKitGTK editing engine that
// users have): typing with Enter and placeholders in the editor, the text stored, one export
// through the real GTK save dialog answered with xdotool, and screenshots of every mode.

import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import {
  clickText, closeAndWait, eventually, freshEnv, outputDir, sleep, startDriven, tempRoot, xdotool,
} from "./harness.mjs";

const EDITOR = '[role="textbox"][aria-label="Trust document text"]';

test("the document panel in the window: typing, Enter and placeholders stored, an export through the save dialog", async () => {
  const root = tempRoot();
  const env = freshEnv(root);
  const { app, window, driver } = await startDriven(env);
  const shot = (name) => driver.screenshot(path.join(outputDir, `window-documents-${name}.png`));
  const call = async (command, args = {}) => {
    const reply = JSON.parse(
      await driver.run(
        `window.webkit.messageHandlers.keldravine.postMessage(arguments[0]).then(done, (e) => done(JSON.stringify({ error: String(e) })));`,
        JSON.stringify({ kind: "invoke", command, args }),
      ),
    );
    if ("error" in reply) throw new Error(`${command}: ${reply.error}`);
    return reply.ok;
  };
  const pageText = () => driver.run(`done(document.body.innerText);`);
  try {
    await driver.waitFor('[data-screen="setup"]');
    await call("set_passphrase", { passphrase: "correct-horse-1" });
    await call("unlock_app", { passphrase: "correct-horse-1" });
    await call("set_app_lock_enabled", { enabled: false });
    const trust = await call("create_trust", { name: "Window Trust", trustType: "living", state: "CA" });
    const generated = await call("generate_terms_command", { trustId: trust.id });
    await driver.run(`location.reload(); done(null);`);
    await driver.waitFor('nav[aria-label="Main"]');
    await driver.run(
      `history.pushState(null, "", "/trusts/" + arguments[0]); dispatchEvent(new PopStateEvent("popstate")); done(null);`,
      trust.id,
    );
    await driver.click('button[data-tab="Terms"]');
    await driver.waitFor('[data-panel="trust-document"] [data-terms="view"]');
    await shot("view");

    await clickText(driver, "button", "Edit Document");
    await driver.waitFor(EDITOR);
    await shot("edit");
    // Typed on the keyboard (X key events into the window) at the end of the text. A typed
    // placeholder stays plain text until the content is rebuilt.
    const caretToEnd = () =>
      driver.run(`
        const editor = document.querySelector(arguments[0]);
        editor.focus();
        getSelection().selectAllChildren(editor);
        getSelection().collapseToEnd();
        done(null);`, EDITOR);
    const keys = (...args) => {
      xdotool("windowfocus", "--sync", window);
      xdotool(...args);
    };
    // A click into the editor gives the web view the keyboard focus of the window.
    const rect = await driver.run(`const r = document.querySelector(arguments[0]).getBoundingClientRect(); done([r.x + 40, r.y + 10]);`, EDITOR);
    xdotool("mousemove", "--window", window, String(Math.round(rect[0])), String(Math.round(rect[1])));
    xdotool("click", "1");
    await caretToEnd();
    keys("type", "--delay", "30", "Line one");
    keys("key", "--clearmodifiers", "Return");
    keys("type", "--delay", "30", "Line two {{TRUST_NAME}}");
    keys("key", "--clearmodifiers", "Return");
    // xdotool returns once the keys are sent, not once the page has handled them: wait until the
    // text has stopped changing with the last line in it.
    let seen = "";
    await eventually("the typed lines in the editor", async () => {
      const now = await driver.run(`done(document.querySelector(arguments[0]).innerText);`, EDITOR);
      const settled = now === seen && now.includes("Line two {{TRUST_NAME}}");
      seen = now;
      if (!settled) await sleep(300);
      return settled;
    });
    const typed = await driver.run(`done(document.querySelector(arguments[0]).querySelectorAll(".variable-badge").length);`, EDITOR);
    assert.equal(typed, (generated.match(/\{\{\w+\}\}/g) ?? []).length);
    // A pasted placeholder becomes a badge once the paste has been handled.
    const badges = await driver.run(`
      const editor = document.querySelector(arguments[0]);
      editor.focus();
      const data = new DataTransfer();
      data.setData("text/plain", "Age {{VESTING_AGE}}{{TRUST_STATE}}");
      editor.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
      setTimeout(() => done([...editor.querySelectorAll(".variable-badge")].map((b) => b.dataset.var)), 50);`, EDITOR);
    // The rebuild after the paste makes badges of the typed placeholder too.
    assert.deepEqual(badges.slice(-3), ["TRUST_NAME", "VESTING_AGE", "TRUST_STATE"], JSON.stringify(badges));
    assert.equal(badges.length, typed + 3);
    // Backspace after a badge removes the whole badge.
    keys("key", "--clearmodifiers", "BackSpace");
    const badgesNow = () =>
      driver.run(`done([...document.querySelector(arguments[0]).querySelectorAll(".variable-badge")].map((b) => b.dataset.var));`, EDITOR);
    await eventually("the badge removed", async () => (await badgesNow()).length === badges.length - 1).catch(() => {});
    const left = await badgesNow();
    assert.deepEqual(left.slice(-2), ["TRUST_NAME", "VESTING_AGE"], JSON.stringify(left));
    await shot("edit-typed");

    await clickText(driver, "button", "Save");
    await eventually("the saved message", async () => (await pageText()).includes("Terms saved successfully!"));
    const stored = (await call("get_trust", { id: trust.id })).terms;
    assert.equal(stored, `${generated}Line one\nLine two {{TRUST_NAME}}\nAge {{VESTING_AGE}}`);
    await clickText(driver, "button", "OK");

    await clickText(driver, "button", "Edit Document");
    await clickText(driver, "button", "Preview");
    await driver.waitFor('[data-terms="preview"]');
    await shot("preview");
    await clickText(driver, "button", "Cancel");

    await clickText(driver, "button", "+/- Clauses");
    await driver.waitFor('[data-modal="clause-editor"] li[data-clause]');
    await driver.click('li[data-clause="trust_declaration"] button[aria-expanded]');
    await driver.waitFor('li[data-clause="trust_declaration"] [role="textbox"]');
    await shot("clauses");
    await clickText(driver, '[data-modal="clause-editor"] button', "Done");

    // One export through the real GTK save dialog.
    const target = path.join(root, "home", "window-terms.json");
    await clickText(driver, "button", "Export JSON");
    await clickText(driver, "button", "Keep Hidden (****)");
    const dialog = await eventually('the dialog "Save Trust Terms JSON"', () => {
      const ids = xdotool("search", "--onlyvisible", "--name", "^Save Trust Terms JSON$").split("\n").filter(Boolean);
      return ids.length ? ids[0] : null;
    });
    await sleep(500);
    xdotool("windowfocus", "--sync", dialog);
    xdotool("key", "--clearmodifiers", "ctrl+a");
    xdotool("type", "--delay", "20", target);
    await sleep(300);
    xdotool("key", "--clearmodifiers", "Return");
    await eventually("the export message", async () => (await pageText()).includes("JSON exported successfully."));
    const exported = JSON.parse(fs.readFileSync(target, "utf8"));
    assert.equal(exported.trust_id, trust.id);
    assert.equal(exported.trust_name, "Window Trust");
    await shot("exported");
    await clickText(driver, "button", "OK");

    await driver.click('button[aria-label="Switch to Dark Mode"]');
    await driver.waitFor("div.min-h-screen.dark");
    await shot("view-dark");
  } finally {
    await driver.close();
  }
  assert.deepEqual(await closeAndWait(app, window), { code: 0, signal: null });
  fs.rmSync(root, { recursive: true, force: true });
});
