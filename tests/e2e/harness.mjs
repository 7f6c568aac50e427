// What the browser tests share: scripts/bridge on a fresh data folder, headless Chromium with the
// page's transport injected, commands called from the test itself, the dialogs answered by the
// test, and screenshots.

import assert from "node:assert/strict";
import { after, before } from "node:test";
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";

export const sourceDir = process.env.KELDRAVINE_SOURCE_DIR;
assert.ok(sourceDir, "KELDRAVINE_SOURCE_DIR must be set");
export const outputDir = process.env.KELDRAVINE_TEST_OUTPUT ?? os.tmpdir();
const require = createRequire(path.join(sourceDir, "frontend", "package.json"));
const { chromium } = require("playwright-core");
const transport = path.join(sourceDir, "tests", "e2e", "bridge-transport.js");

// A bridge over its own fresh data folder; `stop` ends it and removes the folder.
export async function startBridge() {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), "keldravine-e2e-"));
  const appDir = path.join(dataDir, "app");
  const child = spawn(path.join(sourceDir, "scripts", "bridge"), ["--data-dir", appDir, "--port", "0"], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const lines = readline.createInterface({ input: child.stdout });
  const first = await Promise.race([
    new Promise((resolve) => lines.once("line", resolve)),
    new Promise((_, reject) => child.once("exit", (code) => reject(new Error(`the bridge exited with ${code}`)))),
  ]);
  const match = /^listening on (http:\/\/127\.0\.0\.1:(\d+))$/.exec(first);
  assert.ok(match, `first line: ${first}`);
  const base = match[1];
  const exited = new Promise((resolve) => child.once("exit", resolve));
  return {
    base,
    dataDir,
    appDir,
    child,
    // Calls a command as the page would, from the test: the reply, or a thrown error text.
    async command(name, args = {}) {
      const response = await fetch(`${base}/invoke/${encodeURIComponent(name)}`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify(args),
      });
      const envelope = await response.json();
      if ("error" in envelope) throw envelope.error;
      return envelope.ok;
    },
    async stop() {
      if (child.exitCode === null) {
        child.kill();
        await exited;
      }
      fs.rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

export function launchBrowser() {
  const args = [
    "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync",
  ];
  return chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args });
}

// A page in a context of its own with the transport injected. With `clock`, Playwright's page
// clock is installed before the page's script runs, so every timer of the page is the test's to
// move (page.clock.runFor, fastForward); `time` is where it starts. `viewport` defaults to the
// window's 1200x800; `timezoneId` sets the page's local time zone, `locale` its language and number forms.
// `failures` ({ command: text }) makes those commands fail from the first call on, until `clearFailure`
// (set again at a reload). `initScript` runs in the page before its own script; `onPage` gets the page
// before it loads.
export async function openPage(browser, base, route = "/", { clock = false, time, viewport, timezoneId, locale, failures, initScript, onPage } = {}) {
  const context = await browser.newContext({ viewport: viewport ?? { width: 1200, height: 800 }, timezoneId, locale });
  await context.addInitScript({ path: transport });
  if (failures) {
    await context.addInitScript((texts) => {
      for (const [name, text] of Object.entries(texts)) window.__KELDRAVINE_FAILURES__[name] = { text, times: Infinity };
    }, failures);
  }
  if (initScript) await context.addInitScript(initScript);
  const page = await context.newPage();
  onPage?.(page);
  const errors = [];
  page.on("pageerror", (error) => errors.push(error));
  if (clock) await page.clock.install(time === undefined ? {} : { time });
  const response = await page.goto(base + route);
  return { context, page, response, errors };
}

// Queues the answers of the next native dialogs: a path, or null for a cancel.
export function answerDialogs(page, ...answers) {
  return page.evaluate((queued) => window.__KELDRAVINE_DIALOG_ANSWERS__.push(...queued), answers);
}

// Every dialog the page asked for so far: { kind: "open" | "save", options }.
export function dialogCalls(page) {
  return page.evaluate(() => window.__KELDRAVINE_DIALOG_CALLS__);
}

// Makes the page's calls of a command fail with `text`: the next `times` calls, or every call
// until `clearFailure` (times: Infinity). Set on a page already open; a reload forgets it. (The
// transport answers it: no request reaches the bridge, so page.route sees none.)
export function injectFailure(page, command, text, { times = 1 } = {}) {
  return page.evaluate(
    ([name, failure]) => {
      window.__KELDRAVINE_FAILURES__[name] = { text: failure.text, times: failure.times ?? Infinity };
    },
    // Infinity does not survive the trip into the page: null stands for it.
    [command, { text, times: Number.isFinite(times) ? times : null }],
  );
}

export function clearFailure(page, command) {
  return page.evaluate((name) => delete window.__KELDRAVINE_FAILURES__[name], command);
}

// A passphrase set and the app lock turned off through the commands, so that a page opened
// afterwards goes straight to the routed screens.
export async function skipLock(bridge, passphrase = "correct-horse-1") {
  await bridge.command("set_passphrase", { passphrase });
  await bridge.command("unlock_app", { passphrase });
  await bridge.command("set_app_lock_enabled", { enabled: false });
}

export async function screenshot(page, name) {
  fs.mkdirSync(outputDir, { recursive: true });
  const file = path.join(outputDir, `${name}.png`);
  await page.screenshot({ path: file, fullPage: true });
  return file;
}

// Stops the page clock just ahead of the page's own time, so that what follows runs on the page
// clock alone. On a loaded machine that instant may have passed before the call lands, and the
// clock cannot be moved back: then it tries again from the page's new time.
export async function pauseClock(page) {
  for (let attempt = 1; ; ++attempt) {
    const now = await page.evaluate(() => Date.now());
    try {
      await page.clock.pauseAt(now + 10);
      return;
    } catch (error) {
      if (attempt >= 5 || !String(error?.message ?? error).includes("to the past")) throw error;
    }
  }
}

// What most page tests of a file share: one bridge with a passphrase set and the app lock off, and
// one browser, from before the first test to after the last. `bridge` is filled in by then.
// `withPage` opens the route in a context of its own, runs the body, fails on any uncaught error
// of the page, and closes the context.
export function pageSuite() {
  const bridge = {};
  let browser;
  before(async () => {
    Object.assign(bridge, await startBridge());
    await skipLock(bridge);
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await bridge.stop?.();
  });
  async function withPage(route, body, options) {
    const opened = await openPage(browser, bridge.base, route, options);
    try {
      await body(opened.page, opened.context);
      assert.deepEqual(opened.errors, []);
    } finally {
      await opened.context.close();
    }
  }
  return {
    bridge,
    withPage,
    get browser() {
      return browser;
    },
  };
}
