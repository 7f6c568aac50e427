// Saves that fail where the user meets them, in headless Chromium against scripts/bridge on the
// page clock: another connection holding the database's write lock, or a command failed in the
// transport. Each editor says "Not saved: <the command's text>" beside the edit, keeps the edit,
// shows no "Saved" or "Synced" before the back end has stored it, and stores it once the failure
// clears (on "Try Again", on its own a few seconds later, at the next edit). The clause editor
// offers nothing to tick over a list it could not read. The close asked of a page whose save
// fails shows what was not saved, with "Try Again" and "Close Without Saving".

import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import path from "node:path";
import { clearFailure, injectFailure, pageSuite, screenshot } from "./harness.mjs";
import { eventually, showPanel, storedClauses, storedTerms } from "./panel-support.mjs";
import { makeTrust } from "./trust-fixture.mjs";

const { bridge, withPage } = pageSuite();

const RETRY_MS = 5000;
const editor = (page) => page.getByRole("textbox", { name: "Trust document text" });
const notSaved = (scope) => scope.locator("[data-save-failed]");

async function typeAtEnd(page, locator, text) {
  await locator.click();
  await page.keyboard.press("Control+End");
  await page.keyboard.type(text);
}

// Both colour schemes of what is on view; the page starts light. The toggle is pressed from the
// page's script, so that it also works under a dialog's backdrop.
async function shots(page, name) {
  await screenshot(page, `e2e-saves-${name}-light`);
  await page.getByRole("button", { name: "Switch to Dark Mode" }).dispatchEvent("click");
  await screenshot(page, `e2e-saves-${name}-dark`);
  await page.getByRole("button", { name: "Switch to Light Mode" }).dispatchEvent("click");
}

// Another connection that holds the database's write lock until released.
async function holdWriteLock() {
  const holder = spawn("sqlite3", [path.join(bridge.appDir, "keldravine.db")], { stdio: ["pipe", "pipe", "inherit"] });
  let out = "";
  holder.stdout.on("data", (chunk) => (out += chunk));
  const exited = new Promise((resolve) => holder.on("exit", resolve));
  holder.stdin.write("BEGIN IMMEDIATE;\nSELECT 'held';\n");
  await eventually("the write lock held", async () => out.includes("held"));
  return async () => {
    holder.stdin.end("ROLLBACK;\n.quit\n");
    await exited;
  };
}

async function trustWithTerms(name) {
  const trust = await makeTrust(bridge, { name });
  const terms = await bridge.command("generate_terms_command", { trustId: trust.id });
  await bridge.command("update_trust_terms", { trustId: trust.id, terms });
  return { trust, terms };
}

test("document editor: an auto-save refused by the write lock is said and kept, and stored on its own once the lock goes", async () => {
  const { trust, terms } = await trustWithTerms("Locked Harbor Trust");
  await withPage(`/trusts/${trust.id}`, async (page) => {
    const panel = await showPanel(page);
    await panel.getByRole("button", { name: "Edit Document" }).click();
    await typeAtEnd(page, editor(page), " TYPED UNDER THE LOCK");
    const release = await holdWriteLock();
    try {
      await page.clock.runFor(3000);
      // The bridge waits out the store's busy timeout before it answers.
      await notSaved(panel).getByText("Not saved: database is locked").waitFor({ timeout: 20000 });
      assert.equal(await panel.locator('[data-autosave="saved"]').count(), 0, "no Saved before the back end said so");
      assert.match(await editor(page).innerText(), /TYPED UNDER THE LOCK\s*$/, "the edit stays in the editor");
      await shots(page, "document");
    } finally {
      await release();
    }
    assert.equal(await storedTerms(bridge, trust.id), terms);
    await page.clock.runFor(RETRY_MS);
    await eventually("the edit stored", async () => (await storedTerms(bridge, trust.id)) === `${terms} TYPED UNDER THE LOCK`);
    await notSaved(panel).waitFor({ state: "detached" });
    await panel.locator('[data-autosave="saved"]').waitFor();
  }, { clock: true });
});

test("document editor: Try Again sends the edit again, and the next edit sends at once what failed", async () => {
  const { trust, terms } = await trustWithTerms("Retry Harbor Trust");
  await withPage(`/trusts/${trust.id}`, async (page) => {
    const panel = await showPanel(page);
    await panel.getByRole("button", { name: "Edit Document" }).click();
    await injectFailure(page, "update_trust_terms", "database or disk is full", { times: Infinity });
    await typeAtEnd(page, editor(page), " FIRST");
    await page.clock.runFor(3000);
    const note = notSaved(panel);
    await note.getByText("Not saved: database or disk is full").waitFor();
    // Still failing: Try Again says it again, and nothing is stored.
    await note.getByRole("button", { name: "Try Again" }).click();
    await note.getByRole("button", { name: "Try Again" }).waitFor();
    assert.equal(await storedTerms(bridge, trust.id), terms);
    await clearFailure(page, "update_trust_terms");
    await note.getByRole("button", { name: "Try Again" }).click();
    await eventually("the edit stored by Try Again", async () => (await storedTerms(bridge, trust.id)) === `${terms} FIRST`);
    await note.waitFor({ state: "detached" });

    // A failure, then one more key: the whole text goes at once, without waiting for the timer.
    await injectFailure(page, "update_trust_terms", "database is locked", { times: 1 });
    await typeAtEnd(page, editor(page), " SECOND");
    await page.clock.runFor(3000);
    await note.getByText("Not saved: database is locked").waitFor();
    await page.keyboard.type("!");
    await eventually("the next edit stored at once", async () => (await storedTerms(bridge, trust.id)) === `${terms} FIRST SECOND!`);
    await note.waitFor({ state: "detached" });
  }, { clock: true });
});

test("clause editor: a failed save is said with Try Again and no Synced; a failed load offers nothing to tick until Retry loads it", async () => {
  const trust = await makeTrust(bridge, { name: "Clause Failure Trust" });
  await withPage(`/trusts/${trust.id}`, async (page) => {
    const panel = await showPanel(page);
    const modal = page.locator('[data-modal="clause-editor"]');
    await panel.getByRole("button", { name: "+/- Clauses" }).click();
    await modal.locator("li[data-clause]").first().waitFor();
    await injectFailure(page, "save_trust_clause_configs", "database is locked", { times: Infinity });
    await modal.getByRole("tab", { name: "Special", exact: true }).click();
    const spendthrift = modal.locator('li[data-clause="spendthrift_clause"]').getByRole("checkbox");
    const before = await spendthrift.isChecked();
    await spendthrift.click();
    const note = notSaved(modal);
    await note.getByText("Not saved: database is locked").waitFor();
    assert.equal(await modal.locator('[data-sync="saved"]').count(), 0);
    assert.equal(await spendthrift.isChecked(), !before, "the tick stays");
    await shots(page, "clauses");
    await clearFailure(page, "save_trust_clause_configs");
    await note.getByRole("button", { name: "Try Again" }).click();
    await modal.locator('[data-sync="saved"]').waitFor();
    await note.waitFor({ state: "detached" });
    const stored = await storedClauses(bridge, trust.id);
    assert.equal(stored.find((item) => item.clause_id === "spendthrift_clause")?.is_included ?? false, !before);
    await modal.getByRole("button", { name: "Done" }).click();

    // The stored list (with a custom text) cannot be read: no defaults, nothing to tick or edit.
    const custom = stored.map((item) => (item.clause_id === "trust_declaration" ? { ...item, custom_text: "OUR OWN WORDS" } : item));
    await bridge.command("save_trust_clause_configs", { trustId: trust.id, clauses: JSON.stringify(custom) });
    for (const command of ["get_trust_clause_configs", "get_templates"]) {
      await injectFailure(page, command, "disk I/O error", { times: Infinity });
      await panel.getByRole("button", { name: "+/- Clauses" }).click();
      const failed = modal.locator("[data-load-failed]");
      await failed.getByText("disk I/O error").waitFor();
      assert.equal(await modal.getByRole("checkbox").count(), 0, command);
      assert.equal(await modal.getByRole("textbox").count(), 0, command);
      assert.equal(await modal.getByText("Synced").isVisible(), false, command);
      if (command === "get_trust_clause_configs") await shots(page, "clauses-load");
      await clearFailure(page, command);
      await failed.getByRole("button", { name: "Retry" }).click();
      await modal.locator("li[data-clause]").first().waitFor();
      await modal.getByRole("button", { name: "Done" }).click();
    }
    assert.equal((await storedClauses(bridge, trust.id)).find((item) => item.clause_id === "trust_declaration").custom_text, "OUR OWN WORDS");
  }, { clock: true });
});

test("effective date: a refused save is said beside the date, the date stays, and it is stored on its own later", async () => {
  const trust = await makeTrust(bridge, { name: "Date Failure Trust" });
  await withPage(`/trusts/${trust.id}`, async (page) => {
    await page.locator('button[data-tab="Tax ID"]').click();
    await injectFailure(page, "update_trust", "database is locked", { times: 1 });
    const input = page.getByRole("textbox", { name: "Effective Date" });
    await input.focus();
    await page.keyboard.type("03012026", { delay: 30 });
    await input.blur();
    await notSaved(page).getByText("Not saved: database is locked").waitFor();
    assert.equal(await input.inputValue(), "2026-03-01");
    assert.equal((await bridge.command("get_trust", { id: trust.id })).effective_date ?? null, null);
    await shots(page, "effective-date");
    await page.clock.runFor(RETRY_MS);
    await eventually("the date stored", async () => (await bridge.command("get_trust", { id: trust.id })).effective_date === "2026-03-01");
    await notSaved(page).waitFor({ state: "detached" });
  }, { clock: true });
});

// The window's close message, kept by the test's transport instead of closing anything.
const keepCloses = () => {
  const inner = window.__KELDRAVINE_BRIDGE__;
  window.__KELDRAVINE_CLOSES__ = [];
  window.__KELDRAVINE_BRIDGE__ = (message) => {
    if (message.kind !== "close") return inner(message);
    window.__KELDRAVINE_CLOSES__.push(message.dropped);
    return Promise.resolve(null);
  };
};

test("a close whose save fails shows what was not saved; Try Again closes once it is stored, or the user closes without it", async () => {
  const { trust, terms } = await trustWithTerms("Closing Harbor Trust");
  await withPage(`/trusts/${trust.id}`, async (page) => {
    const panel = await showPanel(page);
    await panel.getByRole("button", { name: "Edit Document" }).click();
    // Nothing pending: the close answers at once with nothing unsaved.
    assert.equal(await page.evaluate(() => window.__KELDRAVINE_CLOSE__()), "[]");

    await injectFailure(page, "update_trust_terms", "database is locked", { times: Infinity });
    await typeAtEnd(page, editor(page), " AT CLOSE");
    const answer = JSON.parse(await page.evaluate(() => window.__KELDRAVINE_CLOSE__()));
    assert.deepEqual(answer, [{ what: "the trust document", error: "database is locked" }]);
    const dialog = page.getByRole("alertdialog", { name: "Not Saved" });
    await dialog.getByText("The trust document: database is locked").waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Try Again", "it opens on the safe choice");
    await shots(page, "close");

    await dialog.getByRole("button", { name: "Try Again" }).click();
    await dialog.getByRole("button", { name: "Try Again" }).waitFor();
    assert.deepEqual(await page.evaluate(() => window.__KELDRAVINE_CLOSES__), [], "still failing: no close");
    await clearFailure(page, "update_trust_terms");
    await dialog.getByRole("button", { name: "Try Again" }).click();
    await dialog.waitFor({ state: "detached" });
    assert.deepEqual(await page.evaluate(() => window.__KELDRAVINE_CLOSES__), [[]]);
    assert.equal(await storedTerms(bridge, trust.id), `${terms} AT CLOSE`);

    await injectFailure(page, "update_trust_terms", "database or disk is full", { times: Infinity });
    await typeAtEnd(page, editor(page), " DROPPED");
    await page.evaluate(() => window.__KELDRAVINE_CLOSE__());
    await dialog.getByRole("button", { name: "Close Without Saving" }).click();
    await dialog.waitFor({ state: "detached" });
    assert.deepEqual(await page.evaluate(() => window.__KELDRAVINE_CLOSES__.at(-1)), [
      { what: "the trust document", error: "database or disk is full" },
    ]);
    assert.equal(await storedTerms(bridge, trust.id), `${terms} AT CLOSE`);
  }, { initScript: keepCloses });
});

test("forms on buttons: a refused create, status change or setting is said beside it with Try Again, and stored once, by Try Again", async () => {
  const trust = await makeTrust(bridge, { name: "Form Failure Trust" });
  await withPage(`/trusts/${trust.id}`, async (page) => {
    // The trust's status, on the overview: said beside it, and Try Again stores it.
    await page.getByRole("button", { name: "Activate" }).or(page.getByRole("button", { name: "Mark Draft" })).first().waitFor();
    const wasDraft = (await bridge.command("get_trust", { id: trust.id })).is_draft;
    await injectFailure(page, "update_trust", "database is locked", { times: 1 });
    await page.getByRole("button", { name: wasDraft ? "Activate" : "Mark Draft" }).click();
    await notSaved(page).getByText("Not saved: database is locked").waitFor();
    assert.equal((await bridge.command("get_trust", { id: trust.id })).is_draft, wasDraft);
    await notSaved(page).getByRole("button", { name: "Try Again" }).click();
    await notSaved(page).waitFor({ state: "detached" });
    assert.equal((await bridge.command("get_trust", { id: trust.id })).is_draft, !wasDraft);

    // An entity form: the fields stay, and Try Again creates the record once.
    await page.locator('button[data-tab="Grantors"]').click();
    await page.getByRole("button", { name: "+ Add grantor" }).click();
    const form = page.getByRole("form");
    await form.getByLabel("Name *", { exact: true }).fill("Gus");
    await form.getByLabel("Email", { exact: true }).fill("gus@example.com");
    await form.getByLabel("Phone", { exact: true }).pressSequentially("5551234567");
    await injectFailure(page, "create_entity", "database or disk is full", { times: 1 });
    await form.getByRole("button", { name: "Save", exact: true }).click();
    await notSaved(form).getByText("Not saved: database or disk is full").waitFor();
    assert.equal(await form.getByLabel("Name *", { exact: true }).inputValue(), "Gus");
    await shots(page, "entity-form");
    await page.clock.runFor(RETRY_MS * 2);
    assert.equal((await bridge.command("get_entities", { trustId: trust.id })).grantors.length, 0, "a form never sends on its own");
    await notSaved(form).getByRole("button", { name: "Try Again" }).click();
    await form.waitFor({ state: "detached" });
    assert.deepEqual((await bridge.command("get_entities", { trustId: trust.id })).grantors.map((g) => g.name), ["Gus"]);
  }, { clock: true });

  await withPage("/settings", async (page) => {
    const appLock = page.getByRole("switch", { name: "App Lock" });
    await injectFailure(page, "set_app_lock_enabled", "database is locked", { times: 1 });
    await appLock.click();
    await notSaved(page).getByText("Not saved: database is locked").waitFor();
    assert.equal(await appLock.getAttribute("aria-checked"), "false");
    assert.equal(await bridge.command("get_app_lock_enabled"), false);
    await shots(page, "settings");
    await notSaved(page).getByRole("button", { name: "Try Again" }).click();
    await notSaved(page).waitFor({ state: "detached" });
    assert.equal(await appLock.getAttribute("aria-checked"), "true");
    assert.equal(await bridge.command("get_app_lock_enabled"), true);
    await bridge.command("set_app_lock_enabled", { enabled: false });
  });
});
