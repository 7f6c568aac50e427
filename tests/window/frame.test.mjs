// The page's frame in the real window: it starts at the set-up screen on a fresh data folder, and
// the routed frame (sidebar, header) is painted in light and in dark mode.

import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { closeAndWait, freshEnv, outputDir, startDriven, tempRoot } from "./harness.mjs";

test("the frame in the window: set-up first, then the routed screens in light and dark", async () => {
  const root = tempRoot();
  const env = freshEnv(root);
  const { app, window, driver } = await startDriven(env);
  try {
    await driver.waitFor('[data-screen="setup"]');
    await driver.screenshot(path.join(outputDir, "window-frame-setup.png"));

    const replies = await driver.run(`
      const call = (command, args) => window.webkit.messageHandlers.keldravine
        .postMessage(JSON.stringify({ kind: "invoke", command, args }));
      (async () => [
        await call("set_passphrase", { passphrase: "correct-horse-1" }),
        await call("unlock_app", { passphrase: "correct-horse-1" }),
        await call("set_app_lock_enabled", { enabled: false }),
      ])().then(done, (error) => done("failed: " + error));`);
    assert.deepEqual(replies.map((reply) => Object.keys(JSON.parse(reply))), [["ok"], ["ok"], ["ok"]], String(replies));
    await driver.run(`location.reload(); done(null);`);

    await driver.waitFor('nav[aria-label="Main"] [aria-current="page"]');
    assert.equal(await driver.text("header h1"), "Dashboard");
    await driver.screenshot(path.join(outputDir, "window-frame-light.png"));
    await driver.click('button[aria-label="Switch to Dark Mode"]');
    await driver.waitFor("div.min-h-screen.dark");
    await driver.screenshot(path.join(outputDir, "window-frame-dark.png"));
    assert.ok(fs.statSync(path.join(outputDir, "window-frame-dark.png")).size > 0);
  } finally {
    await driver.close();
  }
  assert.deepEqual(await closeAndWait(app, window), { code: 0, signal: null });
  fs.rmSync(root, { recursive: true, force: true });
});
