// The real page in headless Chromium, served by scripts/bridge with the transport injected.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { launchBrowser, openPage as openInContext, outputDir, startBridge } from "./harness.mjs";

let bridge;
let base;
let browser;

before(async () => {
  bridge = await startBridge();
  base = bridge.base;
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await bridge?.stop();
});

const openPage = (route) => openInContext(browser, base, route);

test("the page starts through the bridge at the set-up screen", async () => {
  const { context, page, response } = await openPage("/");
  try {
    assert.equal(response.status(), 200);
    assert.match(response.headers()["content-security-policy"], /default-src 'self'/);
    await page.locator('[data-screen="setup"]').waitFor();
    assert.equal(await page.title(), "Keldravine");
    assert.ok(fs.existsSync(path.join(bridge.appDir, "keldravine.db")));
    fs.mkdirSync(outputDir, { recursive: true });
    await page.screenshot({ path: path.join(outputDir, "e2e-page.png") });
  } finally {
    await context.close();
  }
});

test("any other path serves the page, and the commands answer as in the window", async () => {
  const { context, page, response } = await openPage("/trusts/new");
  try {
    assert.equal(response.headers()["content-type"], "text/html; charset=utf-8");
    await page.locator('[data-screen="setup"]').waitFor();
    const replies = await page.evaluate(async () => {
      const post = async (name, body) =>
        (await fetch(`/invoke/${name}`, { method: "POST", headers: { "Content-Type": "application/json" }, body })).text();
      return [await post("ping", "{}"), await post("Ping", "{}"), await post("ping", "")];
    });
    assert.deepEqual(replies, ['{"ok":"pong"}', '{"error":"Command Ping not found"}', '{"ok":"pong"}']);

    // Commands that need the database reach the one the bridge opened; bad arguments get the
    // dispatcher's text through the page's own module path.
    const stored = await page.evaluate(async () => [
      await window.__KELDRAVINE_BRIDGE__({ kind: "invoke", command: "get_trusts", args: {} }),
      await window.__KELDRAVINE_BRIDGE__({ kind: "invoke", command: "get_entities", args: {} }).catch((error) => error),
    ]);
    assert.deepEqual(stored, [
      [],
      "invalid args `trustId` for command `get_entities`: command get_entities missing required key trustId",
    ]);
    const script = await page.evaluate(() => document.querySelector("script[type=module]").getAttribute("src"));
    const asset = await context.request.get(base + script);
    assert.equal(asset.headers()["content-type"], "text/javascript; charset=utf-8");
  } finally {
    await context.close();
  }
});

test("requests addressed to another host name are refused", async () => {
  const { port } = new URL(base);
  const status = await new Promise((resolve, reject) => {
    const request = http.request({ host: "127.0.0.1", port, path: "/invoke/ping", method: "POST", headers: { Host: `attacker.example:${port}` } }, (response) => {
      response.resume();
      resolve(response.statusCode);
    });
    request.on("error", reject);
    request.end("{}");
  });
  assert.equal(status, 421);
});

test("commands run only for JSON requests from the bridge's own page", async () => {
  const trustNames = async (page) =>
    (await page.evaluate(() => window.__KELDRAVINE_BRIDGE__({ kind: "invoke", command: "get_trusts", args: {} }))).map(
      (trust) => trust.name,
    );
  const body = JSON.stringify({ name: "Planted Trust", trustType: "living", state: "CA", effectiveDate: null });

  // A page of another site posts the "simple" request that needs no consent of the server.
  const site = http.createServer((_, response) => response.end("<!doctype html><title>elsewhere</title>"));
  await new Promise((resolve) => site.listen(0, "127.0.0.1", resolve));
  const elsewhere = await browser.newContext();
  try {
    const page = await elsewhere.newPage();
    await page.goto(`http://127.0.0.1:${site.address().port}/`);
    await page.evaluate(
      async ({ url, body }) => {
        await fetch(url, { method: "POST", mode: "no-cors", headers: { "Content-Type": "text/plain" }, body });
        await fetch(url, { method: "POST", mode: "no-cors", body });
      },
      { url: `${base}/invoke/create_trust`, body },
    );
  } finally {
    await elsewhere.close();
    site.close();
  }

  // The same refusals seen from a plain client: a foreign Origin, and a body that is not JSON.
  const { port } = new URL(base);
  const status = (headers) =>
    new Promise((resolve, reject) => {
      const request = http.request({ host: "127.0.0.1", port, path: "/invoke/create_trust", method: "POST", headers }, (response) => {
        response.resume();
        resolve(response.statusCode);
      });
      request.on("error", reject);
      request.end(body);
    });
  assert.equal(await status({ Origin: "http://attacker.example", "Content-Type": "application/json" }), 403);
  assert.equal(await status({ Origin: "null", "Content-Type": "application/json" }), 403);
  assert.equal(await status({ "Content-Type": "text/plain" }), 415);
  assert.equal(await status({}), 415);

  const { context, page } = await openPage("/");
  try {
    await page.locator('[data-screen="setup"]').waitFor();
    assert.deepEqual(await trustNames(page), []);
    // The page's own transport, and a client without a page, still reach the commands.
    const refused = await page.evaluate(async (body) => {
      const response = await fetch("/invoke/create_trust", { method: "POST", headers: { "Content-Type": "text/plain" }, body });
      return response.status;
    }, body);
    assert.equal(refused, 415);
    assert.equal(await status({ "Content-Type": "application/json; charset=utf-8" }), 200);
    assert.deepEqual(await trustNames(page), ["Planted Trust"]);
  } finally {
    await context.close();
  }
});

test("a body that is not JSON answers 400 and runs nothing, not even a command without arguments", async () => {
  const own = await startBridge();
  try {
    const post = async (name, body) => {
      const response = await fetch(`${own.base}/invoke/${name}`, { method: "POST", headers: { "Content-Type": "application/json" }, body });
      return [response.status, await response.text()];
    };
    await own.command("set_passphrase", { passphrase: "correct-horse-1" });
    assert.equal((await own.command("unlock_app", { passphrase: "correct-horse-1" })).success, true);
    // Whether the app is still unlocked shows in a command that refuses to run while it is locked.
    const exportWhileUnlocked = () =>
      own.command("export_unencrypted_backup", { outputPath: path.join(own.dataDir, "clear.json") }).then(
        () => "written",
        (error) => error,
      );

    for (const body of ["not json", "{{{", '{"passphrase":', "[1,", "nul"]) {
      const [status, text] = await post("lock_app", body);
      assert.equal(status, 400, body);
      assert.match(text, /^the body must be JSON: /, body);
      assert.equal(await exportWhileUnlocked(), "written", `${body} locked the app`);
    }
    assert.deepEqual(await post("lock_app", "{}"), [200, '{"ok":null}']);
    assert.equal(await exportWhileUnlocked(), "App must be unlocked to export unencrypted backup");
  } finally {
    await own.stop();
  }
});
