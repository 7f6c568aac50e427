// Closing the real window while edits wait on their save timers: the window asks the page for its
// pending saves and closes once they have answered. Text typed into the document editor and the
// clause editor just before the close is in the database afterwards; a close with nothing pending
// (a plain start, the lock screen) still ends; a close whose save fails (another connection holds
// the write lock) keeps the window and says so, and "Try Again" stores the edit and closes; a page
// that never answers is closed anyway and the window says so.

import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import {
  applicationLines, clickText, closeAndWait, closeWindow, commands, eventually, executable, findWindow, freshEnv, outputDir,
  start, startDriven, stopRuns, tempRoot, typeAtEnd, withTimeout, xdotool,
} from "./harness.mjs";

const DOCUMENT = '[role="textbox"][aria-label="Trust document text"]';
const CLAUSE = 'li[data-clause="trust_declaration"] [role="textbox"]';
const CLOSE_FAILURES = /^(keldravine: fatal|Failed to |Database initialization failed)|Closing without|pending saves failed/;

const sql = (database, query) => execFileSync("sqlite3", ["-readonly", database, query], { encoding: "utf8" }).trim();

// The trust's page, on its terms tab, without a reload.
async function showTerms(driver, trustId) {
  await driver.run(
    `history.pushState(null, "", "/trusts/" + arguments[0]); dispatchEvent(new PopStateEvent("popstate")); done(null);`,
    trustId,
  );
  await driver.click('button[data-tab="Terms"]');
}

// Another connection that holds the database's write lock until released.
async function holdWriteLock(database) {
  const holder = spawn("sqlite3", [database], { stdio: ["pipe", "pipe", "inherit"] });
  let out = "";
  holder.stdout.on("data", (chunk) => (out += chunk));
  const exited = new Promise((resolve) => holder.on("exit", resolve));
  holder.stdin.write("BEGIN IMMEDIATE;\nSELECT 'held';\n");
  await eventually("the write lock held", () => out.includes("held"), 10000);
  return async () => {
    holder.stdin.end("ROLLBACK;\n.quit\n");
    await exited;
  };
}

// Types, then closes the window at once: well inside the 3 s the editors wait before they save.
// Before the close the page has saved nothing yet.
async function typeThenClose(run, selector, typed) {
  const before = await typeAtEnd(run, selector, typed);
  const exit = await closeAndWait(run.app, run.window);
  const { driver } = run;
  await driver.close();
  assert.equal(before, "nothing saved", "the save timer had not fired before the close");
  return exit;
}

test("closing the window keeps what was typed just before; with nothing pending it closes at once", async () => {
  const root = tempRoot();
  const env = freshEnv(root);
  const database = path.join(root, "data", "com.keldravine.desktop", "keldravine.db");
  const runs = [];
  const driven = async () => {
    const run = await startDriven(env);
    runs.push(run);
    return run;
  };
  try {
    // ----- the document editor, closed within moments of the last key -----
    const first = await driven();
    await first.driver.waitFor('[data-screen="setup"]');
    await commands(first.driver, [
      ["set_passphrase", { passphrase: "correct-horse-1" }],
      ["unlock_app", { passphrase: "correct-horse-1" }],
      ["set_app_lock_enabled", { enabled: false }],
    ]);
    const [trust] = await commands(first.driver, [["create_trust", { name: "Closing Trust", trustType: "living", state: "CA" }]]);
    const [stored] = await commands(first.driver, [["generate_terms_command", { trustId: trust.id }]]);
    await commands(first.driver, [["update_trust_terms", { trustId: trust.id, terms: stored }]]);
    await first.driver.run(`location.reload(); done(null);`);
    await first.driver.waitFor('nav[aria-label="Main"]');
    await showTerms(first.driver, trust.id);
    await clickText(first.driver, "button", "Edit Document");
    await first.driver.waitFor(DOCUMENT);
    await first.driver.screenshot(path.join(outputDir, "window-closing-document.png"));
    assert.deepEqual(await typeThenClose(first, DOCUMENT, "Typed just before closing"), { code: 0, signal: null });
    assert.deepEqual(applicationLines(first.app.stderr).filter((line) => CLOSE_FAILURES.test(line)), [], first.app.stderr);

    // ----- a plain start afterwards, closed with nothing pending -----
    const plain = start([], env, { command: executable });
    runs.push({ app: plain });
    const plainWindow = await findWindow();
    assert.deepEqual(await closeAndWait(plain, plainWindow), { code: 0, signal: null });
    assert.deepEqual(applicationLines(plain.stderr).filter((line) => CLOSE_FAILURES.test(line)), [], plain.stderr);
    const terms = sql(database, `SELECT terms FROM trusts WHERE id = '${trust.id}'`);
    assert.ok(terms.startsWith(stored.trim().slice(0, 40)), "the stored terms are kept");
    assert.match(terms, /Typed just before closing$/);

    // ----- the clause editor, closed while it is open -----
    const second = await driven();
    await second.driver.waitFor('nav[aria-label="Main"]');
    // The next start comes to the lock screen; this page goes on unlocked.
    await commands(second.driver, [["set_app_lock_enabled", { enabled: true }]]);
    await showTerms(second.driver, trust.id);
    await clickText(second.driver, "button", "+/- Clauses");
    await second.driver.click('li[data-clause="trust_declaration"] button[aria-expanded]');
    await second.driver.waitFor(CLAUSE);
    assert.deepEqual(await typeThenClose(second, CLAUSE, " CLAUSE TYPED BEFORE CLOSING"), { code: 0, signal: null });
    assert.deepEqual(applicationLines(second.app.stderr).filter((line) => CLOSE_FAILURES.test(line)), [], second.app.stderr);
    const clauses = JSON.parse(sql(database, `SELECT clauses FROM trust_clause_configs WHERE trust_id = '${trust.id}'`));
    const declaration = clauses.find((item) => item.clause_id === "trust_declaration");
    assert.match(declaration.custom_text, / CLAUSE TYPED BEFORE CLOSING$/);
    // The terms were made again from the stored list before the window went.
    assert.match(sql(database, `SELECT terms FROM trusts WHERE id = '${trust.id}'`), /CLAUSE TYPED BEFORE CLOSING/);

    // ----- locked, nothing pending -----
    const locked = await driven();
    await locked.driver.waitFor('[data-screen="lock"]');
    await locked.driver.close();
    assert.deepEqual(await closeAndWait(locked.app, locked.window), { code: 0, signal: null });
    assert.deepEqual(applicationLines(locked.app.stderr), []);

    // ----- a close whose save fails keeps the window until the edit is stored -----
    const held = await driven();
    await held.driver.waitFor('[data-screen="lock"]');
    await commands(held.driver, [
      ["unlock_app", { passphrase: "correct-horse-1" }],
      ["set_app_lock_enabled", { enabled: false }],
    ]);
    await held.driver.run(`location.reload(); done(null);`);
    await held.driver.waitFor('nav[aria-label="Main"]');
    // The next start comes to the lock screen again; this page goes on unlocked.
    await commands(held.driver, [["set_app_lock_enabled", { enabled: true }]]);
    await showTerms(held.driver, trust.id);
    await clickText(held.driver, "button", "Edit Document");
    await held.driver.waitFor(DOCUMENT);
    await typeAtEnd(held, DOCUMENT, " Typed while the database was locked");
    const release = await holdWriteLock(database);
    let exitedEarly = false;
    void held.app.exited.then(() => (exitedEarly = true));
    try {
      execFileSync(closeWindow, [held.window]);
      // The save waits out the store's busy timeout, then fails: the page says so, the window stays.
      await held.driver.waitFor('[data-dialog="close-unsaved"]', 30000);
      const said = await held.driver.text('[data-dialog="close-unsaved"]');
      assert.match(said, /The trust document: database is locked/);
      assert.match(said, /Try Again/);
      assert.match(said, /Close Without Saving/);
      await held.driver.screenshot(path.join(outputDir, "window-closing-not-saved.png"));
      await held.driver.run(`document.querySelector('button[aria-label="Switch to Dark Mode"]').click(); done(null);`);
      await held.driver.waitFor('.dark [data-dialog="close-unsaved"]');
      await held.driver.screenshot(path.join(outputDir, "window-closing-not-saved-dark.png"));
      assert.equal(exitedEarly, false, "the window stays while its edit is not stored");
    } finally {
      await release();
    }
    await held.driver.click('[data-dialog="close-unsaved"] button[data-autofocus]');
    assert.deepEqual(await withTimeout(held.app.exited, 30000, "the close once the edit is stored"), { code: 0, signal: null });
    assert.match(sql(database, `SELECT terms FROM trusts WHERE id = '${trust.id}'`), /Typed while the database was locked$/);
    const heldLines = applicationLines(held.app.stderr).map((line) => line.replace(/^\[[^ ]+ /, ""));
    assert.ok(
      heldLines.includes("error keldravine_lib] Not closing: the trust document was not saved: database is locked"),
      held.app.stderr,
    );
    assert.deepEqual(heldLines.filter((line) => CLOSE_FAILURES.test(line)), [], held.app.stderr);

    // ----- a page that never answers is closed anyway, and the window says so -----
    const stuck = await driven();
    await stuck.driver.waitFor('[data-screen="lock"]');
    // A page that never answers the close request: its answer's resolver is kept, so it stays pending.
    await stuck.driver.run(
      `window.__KELDRAVINE_CAN_CLOSE__ = () => new Promise((resolve) => (window.keptResolver = resolve)); done(null);`,
    );
    await stuck.driver.close();
    assert.deepEqual(await closeAndWait(stuck.app, stuck.window), { code: 0, signal: null });
    assert.deepEqual(
      applicationLines(stuck.app.stderr).map((line) => line.replace(/^\[[^ ]+ /, "")),
      ["error keldravine_lib] Closing without the page's pending saves: no answer within 5000 ms"],
    );
    assert.equal(sql(database, "PRAGMA integrity_check"), "ok");
  } finally {
    await stopRuns(runs);
  }
  fs.rmSync(root, { recursive: true, force: true });
});
