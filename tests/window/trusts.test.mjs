// The dashboard, the trusts list and each step of the trust wizard painted in the real window,
// in light and in dark mode; the trust that the wizard makes is read back through the commands.

import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { closeAndWait, commands, eventually, freshEnv, outputDir, startDriven, tempRoot } from "./harness.mjs";


// Buttons are found by their text, as the user finds them.
async function clickText(driver, text) {
  await eventually(`the button "${text}"`, () =>
    driver.run(
      `const button = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === arguments[0]);
       if (button && !button.disabled) { button.click(); done(true); } else done(false);`,
      text,
    ),
  );
}

async function shots(driver, name) {
  await driver.screenshot(path.join(outputDir, `window-${name}-light.png`));
  await driver.click('button[aria-label="Switch to Dark Mode"]');
  await driver.waitFor("div.min-h-screen.dark");
  await driver.screenshot(path.join(outputDir, `window-${name}-dark.png`));
  await driver.click('button[aria-label="Switch to Light Mode"]');
  await driver.waitFor('button[aria-label="Switch to Dark Mode"]');
}

test("dashboard, trusts list and the wizard's three steps in the window, light and dark", async () => {
  const root = tempRoot();
  const env = freshEnv(root);
  const { app, window, driver } = await startDriven(env);
  try {
    await driver.waitFor('[data-screen="setup"]');
    await commands(driver, [
      ["set_passphrase", { passphrase: "correct-horse-1" }],
      ["unlock_app", { passphrase: "correct-horse-1" }],
      ["set_app_lock_enabled", { enabled: false }],
      ["create_trust", { name: "Oak Family Trust", trustType: "living", state: "CA" }],
      ["create_trust", { name: "Cedar Charitable Fund", trustType: "charitable", state: "TX" }],
      ["create_trust", { name: "Alder Protection Trust", trustType: "asset_protection", state: null }],
    ]);
    await driver.run(`location.reload(); done(null);`);

    await driver.waitFor('section[aria-labelledby="recent-trusts"] li a');
    assert.equal(await driver.text("header h1"), "Dashboard");
    assert.equal(await driver.text('section[aria-labelledby="recent-trusts"] li a span'), "Alder Protection Trust");
    await shots(driver, "dashboard");

    await driver.click('nav[aria-label="Main"] li:nth-child(2) button');
    await driver.waitFor('ul[aria-label="Trusts"] > li');
    assert.equal(await driver.text("header h1"), "Trusts");
    await shots(driver, "trusts");

    await clickText(driver, "+ New Trust");
    await driver.type("#wizard-trust-name", "The Window Trust");
    await driver.click('button[aria-pressed="false"]');
    await driver.click('#wizard-trust-state option[value="OR"]');
    await driver.type('input[aria-label="Tax Identification Number"]', "123456789");
    await eventually("the formatted tax id", async () =>
      (await driver.run(`done(document.querySelector('input[aria-label="Tax Identification Number"]').value)`)) === "12-3456789",
    );
    await shots(driver, "wizard-step1");

    await clickText(driver, "Next");
    await clickText(driver, "+ Add Grantor");
    await driver.type('input[aria-label="Grantor 1 name"]', "Ana Rivera");
    await clickText(driver, "+ Add Beneficiary");
    await driver.type('input[aria-label="Beneficiary 1 name"]', "Cleo Rivera");
    await shots(driver, "wizard-step2");

    await clickText(driver, "Next");
    await eventually("step 3", async () => (await driver.text("main")).includes("Save & Complete Trust"));
    await shots(driver, "wizard-step3");

    const [trusts] = await commands(driver, [["get_trusts", {}]]);
    const made = trusts.find((trust) => trust.name === "The Window Trust");
    assert.ok(made, "the wizard's trust is stored");
    assert.equal(trusts.length, 4);
    const [entities, taxId] = await commands(driver, [
      ["get_entities", { trustId: made.id }],
      ["get_trust_tax_id", { trustId: made.id }],
    ]);
    assert.deepEqual(
      [entities.grantors.map((g) => g.name), entities.beneficiaries.map((b) => b.name), taxId],
      [["Ana Rivera"], ["Cleo Rivera"], "12-3456789"],
    );
    for (const name of ["dashboard", "trusts", "wizard-step1", "wizard-step2", "wizard-step3"]) {
      assert.ok(fs.statSync(path.join(outputDir, `window-${name}-dark.png`)).size > 0);
    }
  } finally {
    await driver.close();
  }
  assert.deepEqual(await closeAndWait(app, window), { code: 0, signal: null });
  fs.rmSync(root, { recursive: true, force: true });
});
