// The page's frame in headless Chromium against scripts/bridge: the gate on a first start, the
// routes, the sidebar and dark mode.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, openPage, screenshot, skipLock, startBridge } from "./harness.mjs";

let bridge;
let browser;

before(async () => {
  bridge = await startBridge();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await bridge?.stop();
});

test("a first start shows loading until the lock state is in, then the set-up screen", async () => {
  const context = await browser.newContext();
  await context.addInitScript({ path: new URL("./bridge-transport.js", import.meta.url).pathname });
  const page = await context.newPage();
  let release;
  const held = new Promise((resolve) => (release = resolve));
  await page.route("**/invoke/get_lock_state", async (route) => {
    await held;
    await route.continue();
  });
  try {
    await page.goto(bridge.base + "/");
    await page.locator('[data-screen="loading"]').getByText("Loading...").waitFor();
    assert.equal(await page.locator('[data-screen="setup"]').count(), 0);
    release();
    await page.locator('[data-screen="setup"]').waitFor();
    assert.equal(await page.locator('[data-screen="loading"]').count(), 0);
    await screenshot(page, "e2e-frame-setup");
  } finally {
    await context.close();
  }
});

test("routes: an unknown path lands on / in place; /trusts/new is the wizard's; the sidebar follows", async () => {
  await skipLock(bridge);
  const { context, page, errors } = await openPage(browser, bridge.base, "/no/such/screen");
  try {
    await page.getByRole("heading", { name: "Dashboard" }).waitFor();
    assert.equal(new URL(page.url()).pathname, "/");
    // Inside the page: a move to an unknown path is replaced by "/", adding no entry of its own.
    const before = await page.evaluate(() => history.length);
    await page.evaluate(() => {
      history.pushState(null, "", "/elsewhere");
      dispatchEvent(new PopStateEvent("popstate"));
    });
    await page.waitForURL((url) => url.pathname === "/");
    assert.equal(await page.evaluate(() => history.length), before + 1);

    const nav = page.getByRole("navigation", { name: "Main" });
    assert.equal(await nav.locator('[aria-current="page"]').textContent(), "📊Dashboard");
    await nav.getByRole("button", { name: "Trusts" }).click();
    await page.getByRole("heading", { name: "Trusts", exact: true }).waitFor();
    assert.equal(await nav.locator('[aria-current="page"]').textContent(), "📁Trusts");

    await page.goto(bridge.base + "/trusts/new");
    await page.getByRole("heading", { name: "Create Trust" }).waitFor();
    // No entry is highlighted away from the three paths.
    assert.equal(await nav.locator('[aria-current="page"]').count(), 0);

    const titles = [];
    for (const route of ["/trust/x/amendments", "/trust/x/amendments/new", "/trust/x/amendments/a1", "/trust/x/versions/g1"]) {
      await page.goto(bridge.base + route);
      titles.push(await page.locator("header h1").textContent());
    }
    assert.deepEqual(titles, ["Amendments", "New Amendment", "Edit Amendment", "Grantor Version History"]);

    await nav.getByRole("button", { name: "Collapse" }).click();
    await nav.getByRole("button", { name: "Expand" }).waitFor();
    assert.equal(await nav.getByText("Keldravine").count(), 0);
    assert.equal(await nav.getByText("Settings").count(), 0);
    await nav.getByRole("button", { name: "Expand" }).click();
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("dark mode turns on from the toggle and is off again after a reload", async () => {
  const { context, page } = await openPage(browser, bridge.base, "/");
  try {
    await page.getByRole("heading", { name: "Dashboard" }).waitFor();
    await screenshot(page, "e2e-frame-light");
    assert.equal(await page.locator(".dark").count(), 0);
    await page.getByRole("button", { name: "Switch to Dark Mode" }).click();
    await page.getByRole("button", { name: "Switch to Light Mode" }).waitFor();
    assert.equal(await page.locator("div.min-h-screen.dark").count(), 1);
    await screenshot(page, "e2e-frame-dark");
    await page.reload();
    await page.getByRole("button", { name: "Switch to Dark Mode" }).waitFor();
    assert.equal(await page.locator(".dark").count(), 0);
  } finally {
    await context.close();
  }
});

test("the Lock button locks the app; with the app lock off the routed screens stay", async () => {
  const { context, page } = await openPage(browser, bridge.base, "/trusts");
  try {
    await page.getByRole("button", { name: "Lock App" }).click();
    await page.waitForTimeout(300);
    assert.equal(await page.locator('[data-screen="lock"]').count(), 0);
    assert.equal(await page.locator("header h1").textContent(), "Trusts");
    // Turning the app lock on while locked shows the lock screen at once.
    await page.evaluate(() => window.__KELDRAVINE_BRIDGE__({ kind: "invoke", command: "set_app_lock_enabled", args: { enabled: true } }));
    await page.reload();
    await page.locator('[data-screen="lock"]').waitFor();
  } finally {
    await context.close();
  }
});
