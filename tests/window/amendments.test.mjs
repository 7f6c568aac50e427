// The three amendment pages in the real window, painted in light and dark mode.

import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { closeAndWait, freshEnv, outputDir, startDriven, tempRoot } from "./harness.mjs";

// Runs commands in order through the window's own bridge and gives their answers.
function commands(driver, calls) {
  return driver.run(
    `const post = (command, args) => window.webkit.messageHandlers.keldravine
       .postMessage(JSON.stringify({ kind: "invoke", command, args })).then(JSON.parse);
     (async () => {
       const answers = [];
       for (const [command, args] of arguments[0]) {
         const answer = await post(command, typeof args === "function" ? args(answers) : args);
         if ("error" in answer) throw command + ": " + answer.error;
         answers.push(answer.ok);
       }
       return answers;
     })().then(done, (error) => done("failed: " + error));`,
    calls,
  );
}

test("the amendment pages in the window", async () => {
  const root = tempRoot();
  const env = freshEnv(root);
  const { app, window, driver } = await startDriven(env);
  try {
    await driver.waitFor('[data-screen="setup"]');
    const [, , , trust] = await commands(driver, [
      ["set_passphrase", { passphrase: "correct-horse-1" }],
      ["unlock_app", { passphrase: "correct-horse-1" }],
      ["set_app_lock_enabled", { enabled: false }],
      ["create_trust", { name: "Harrow Family Trust", trustType: "revocable", state: "CA", effectiveDate: "2026-01-15" }],
    ]);
    assert.equal(typeof trust?.id, "string", String(trust));
    const [amendment] = await commands(driver, [
      ["create_amendment", { trustId: trust.id, name: "First Amendment", description: "Adds a gift to the town library", effectiveDate: "2027-02-01" }],
    ]);
    await commands(driver, [
      ["add_amendment_clause", { amendmentId: amendment.id, clauseId: "", action: "add", originalText: null, newText: "The Trustee shall give $5,000\nto the town library.", isIncludedInTerms: false }],
      ["add_amendment_signature", { amendmentId: amendment.id, signerName: "Eleanor Harrow", signerType: "grantor", signedDate: "2027-01-05", notes: "Signed at the office" }],
    ]);

    // With the app lock off, a reload opens the routed screens; from then on the router moves.
    await driver.run(`location.reload(); done(null);`);
    await driver.waitFor('nav[aria-label="Main"]');

    const pages = [
      ["list", `/trust/${trust.id}/amendments`, "li h3"],
      ["new", `/trust/${trust.id}/amendments/new`, "#amendment-name"],
      ["detail", `/trust/${trust.id}/amendments/${amendment.id}`, "#amendment-status"],
    ];
    for (const dark of [false, true]) {
      for (const [name, route, ready] of pages) {
        await driver.run(`history.pushState(null, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate")); done(null);`, route);
        await driver.waitFor(ready);
        if (dark && name === "list") {
          await driver.click('button[aria-label="Switch to Dark Mode"]');
          await driver.waitFor("div.min-h-screen.dark");
        }
        await driver.screenshot(path.join(outputDir, `window-amendments-${name}-${dark ? "dark" : "light"}.png`));
      }
    }
    assert.equal(await driver.text("h2"), "First Amendment");
  } finally {
    await driver.close();
  }
  assert.deepEqual(await closeAndWait(app, window), { code: 0, signal: null });
  fs.rmSync(root, { recursive: true, force: true });
});
