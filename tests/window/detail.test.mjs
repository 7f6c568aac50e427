// The trust detail page, two entity tabs with their forms open, the grantor versions page and the
// transfer wording dialog, painted by the real window in light and in dark mode.

import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { closeAndWait, eventually, freshEnv, outputDir, sleep, startDriven, tempRoot } from "./harness.mjs";

const CALL = `const call = (command, args) => window.webkit.messageHandlers.keldravine
  .postMessage(JSON.stringify({ kind: "invoke", command, args })).then((reply) => {
    const envelope = JSON.parse(reply);
    if ("error" in envelope) throw new Error(envelope.error);
    return envelope.ok;
  });`;

// Clicks the first button or link whose text is the given one, inside `scope` when given.
function clickText(driver, text, scope = "body") {
  return driver.run(
    `const [text, scope] = arguments;
     const target = [...document.querySelector(scope).querySelectorAll("button, a")].find((b) => b.textContent.trim() === text || b.getAttribute("aria-label") === text);
     if (!target) { done("missing: " + text); return; }
     target.click();
     done(null);`,
    text,
    scope,
  ).then((answer) => assert.equal(answer, null, String(answer)));
}

function moveTo(driver, route) {
  return driver.run(`history.pushState(null, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate")); done(null);`, route);
}

const bodyHas = (driver, text) =>
  eventually(`the text ${text}`, () => driver.run(`done(document.body.textContent.includes(arguments[0]));`, text));

test("the detail page, entity forms, versions and the wording dialog in light and dark", async () => {
  const root = tempRoot();
  const env = freshEnv(root);
  const { app, window, driver } = await startDriven(env);
  const shots = [];
  const shot = async (name) => {
    const file = path.join(outputDir, `window-detail-${name}.png`);
    // The web view paints a moment after the page changed.
    await sleep(600);
    await driver.screenshot(file);
    shots.push(file);
  };
  try {
    await driver.waitFor('[data-screen="setup"]');
    const made = await driver.run(`${CALL}
      (async () => {
        await call("set_passphrase", { passphrase: "correct-horse-1" });
        await call("unlock_app", { passphrase: "correct-horse-1" });
        await call("set_app_lock_enabled", { enabled: false });
        const trust = await call("create_trust", { name: "Willow Family Trust", trustType: "living", state: "OR", effectiveDate: "2026-03-01" });
        const add = (entityType, name, data) => call("create_entity", { entityType, trustId: trust.id, name, data });
        const grantor = await add("grantor", "Grace Willow", { email: "grace@example.com", phone: "(503) 555-0142", address: "14 Alder Lane", city: "Portland", state: "OR", zip: "97201" });
        await add("trustee", "Tom Willow", { email: "tom@example.com", phone: "(503) 555-0199", role: "primary", compensation: "Reasonable" });
        await add("beneficiary", "Ada Willow", { email: "ada@example.com", phone: "(503) 555-0123", relationship: "Daughter", percentage: 60, is_primary: true });
        await add("beneficiary", "Ben Willow", { email: "ben@example.com", address: "9 Birch Road", relationship: "Son", percentage: 40, is_primary: false, conditions: "Upon reaching age 25" });
        await add("asset", "River House", { type: "real_estate", value: 48500000, address: "1 River Rd", city: "Bend", state: "OR", zip: "97701", allocated_to: "Ada and Ben" });
        await add("asset", "Savings Account", { type: "bank_account", value: 1250075, institution: "Cascade Bank", account_number: "0012345678" });
        await call("update_entity", { entityType: "grantor", id: grantor, trustId: trust.id, data: { name: "Grace A. Willow", email: "grace@example.com", phone: "(503) 555-0142", address: "14 Alder Lane", city: "Portland", state: "OR", zip: "97201" } });
        await call("set_trust_tax_id", { trustId: trust.id, taxId: "93-1234567" });
        return { trust: trust.id, grantor };
      })().then(done, (error) => done("failed: " + error));`);
    assert.equal(typeof made, "object", String(made));
    await driver.run(`location.reload(); done(null);`);
    await driver.waitFor('nav[aria-label="Main"]');

    for (const mode of ["light", "dark"]) {
      if (mode === "dark") {
        await driver.click('button[aria-label="Switch to Dark Mode"]');
        await driver.waitFor("div.min-h-screen.dark");
      }
      await moveTo(driver, `/trusts/${made.trust}`);
      await bodyHas(driver, "Quick Stats");
      await bodyHas(driver, "Beneficiaries2 items");
      await shot(`overview-${mode}`);

      await clickText(driver, "👥Beneficiaries2 items");
      await bodyHas(driver, "Ben Willow");
      await driver.run(`[...document.querySelectorAll("article")].find((a) => a.textContent.includes("Ben Willow")).querySelector("button:nth-last-child(2)").click(); done(null);`);
      await driver.waitFor('form[aria-label="Edit entry"]');
      await driver.run(`document.querySelector("form").scrollIntoView({ block: "end" }); done(null);`);
      await shot(`beneficiaries-form-${mode}`);
      await clickText(driver, "Cancel", "form");
      await driver.run(`window.scrollTo(0, 0); done(null);`);

      await clickText(driver, "💰Assets2 items");
      await bodyHas(driver, "River House");
      await clickText(driver, "+ Add asset");
      await driver.waitFor('form[aria-label="New entry"]');
      await clickText(driver, "+ Generate Transfer Wording");
      await driver.waitFor('textarea[aria-label="Transfer Wording"]');
      await driver.run(`document.querySelector('textarea[aria-label="Transfer Wording"]').scrollIntoView({ block: "center" }); done(null);`);
      await shot(`assets-form-${mode}`);
      await clickText(driver, "Cancel", "form");
      await driver.run(`window.scrollTo(0, 0); done(null);`);

      await driver.run(`[...document.querySelectorAll("article")].find((a) => a.textContent.includes("River House")).querySelector("button").click(); done(null);`);
      await driver.waitFor('[role="dialog"] [data-testid="transfer-wording-text"]');
      await shot(`wording-dialog-${mode}`);
      await clickText(driver, "Close", '[role="dialog"]');

      await moveTo(driver, `/trust/${made.trust}/versions/${made.grantor}`);
      await bodyHas(driver, "Version 2");
      await shot(`versions-${mode}`);
    }
    for (const file of shots) assert.ok(fs.statSync(file).size > 10000, file);
  } finally {
    await driver.close();
  }
  assert.deepEqual(await closeAndWait(app, window), { code: 0, signal: null });
  fs.rmSync(root, { recursive: true, force: true });
});
