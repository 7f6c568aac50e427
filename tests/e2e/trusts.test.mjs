// The dashboard and the trusts list in headless Chromium against scripts/bridge: counts and recent
// trusts, search, type filter, the three sort orders, and a confirmed or cancelled delete, each
// read back through the commands.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import path from "node:path";
import { launchBrowser, openPage, screenshot, skipLock, sourceDir, startBridge } from "./harness.mjs";

const require = createRequire(path.join(sourceDir, "frontend", "package.json"));
const { default: AxeBuilder } = require("@axe-core/playwright");

let bridge;
let browser;

before(async () => {
  bridge = await startBridge();
  browser = await launchBrowser();
  await skipLock(bridge);
});

after(async () => {
  await browser?.close();
  await bridge?.stop();
});

async function seriousViolations(page) {
  const { violations } = await new AxeBuilder({ page }).analyze();
  return violations.filter((v) => v.impact === "serious" || v.impact === "critical").map((v) => `${v.id}: ${v.help} ${v.nodes.map((node) => node.target.join(" ") + " " + node.failureSummary).join("; ")}`);
}

const cardNames = (page) => page.locator('ul[aria-label="Trusts"] > li h3').allTextContents();
const countOf = async (page, label) =>
  Number(await page.getByText(label, { exact: true }).locator("xpath=preceding-sibling::p").textContent());

test("with no trusts: three zeros, the empty texts, no tool row, and the way to the wizard", async () => {
  const { context, page, errors } = await openPage(browser, bridge.base, "/");
  try {
    await page.getByText("No trusts yet. Create your first trust!").waitFor();
    assert.deepEqual(
      [await countOf(page, "Total Trusts"), await countOf(page, "Draft Trusts"), await countOf(page, "Active Trusts")],
      [0, 0, 0],
    );
    await page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: "Trusts" }).click();
    await page.getByText("No trusts yet", { exact: true }).waitFor();
    assert.equal(await page.getByRole("searchbox", { name: "Search by name" }).count(), 0);
    assert.equal(await page.getByRole("combobox", { name: "Filter by type" }).count(), 0);
    await screenshot(page, "e2e-trusts-empty");
    await page.getByRole("button", { name: "Create Your First Trust" }).click();
    await page.waitForURL((url) => url.pathname === "/trusts/new");
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// Made one after another, so each is changed later than the one before; two are made active.
const SEVEN = [
  { name: "Oak Family Trust", trustType: "living", state: "CA" },
  { name: "birch legacy trust", trustType: "revocable", state: "NY" },
  { name: "Cedar Charitable Fund", trustType: "charitable", state: "TX" },
  { name: "Elm Office Trust", trustType: "family_office", state: "WA" },
  { name: "Maple Needs Trust", trustType: "special_needs", state: "OR" },
  { name: "Pine Irrevocable Trust", trustType: "irrevocable", state: "FL" },
  { name: "Alder Protection Trust", trustType: "asset_protection", state: null },
];

test("seven trusts: the dashboard counts them and lists the five changed last; the list searches, filters and sorts", async () => {
  const ids = {};
  for (const trust of SEVEN) {
    ids[trust.name] = (await bridge.command("create_trust", { ...trust, effectiveDate: null })).id;
  }
  await bridge.command("update_trust", { id: ids["Oak Family Trust"], isDraft: false });
  await bridge.command("update_trust", { id: ids["Cedar Charitable Fund"], isDraft: false });
  const loaded = await bridge.command("get_trusts");
  const byDate = loaded.map((t) => t.name);
  assert.equal(byDate[0], "Cedar Charitable Fund");

  const { context, page, errors } = await openPage(browser, bridge.base, "/");
  try {
    const rows = page.getByRole("region", { name: "Recent Trusts" }).getByRole("link");
    await rows.first().waitFor();
    assert.deepEqual(
      [await countOf(page, "Total Trusts"), await countOf(page, "Draft Trusts"), await countOf(page, "Active Trusts")],
      [7, 5, 2],
    );
    assert.deepEqual(await rows.locator("span:first-child").allTextContents(), byDate.slice(0, 5));
    const alder = rows.filter({ hasText: "Alder Protection Trust" });
    const date = new Date(loaded.find((t) => t.name === "Alder Protection Trust").updated_at.slice(0, 23) + "Z");
    const shownDate = await page.evaluate((ms) => new Date(ms).toLocaleDateString(), date.getTime());
    assert.equal(await alder.locator("span").nth(1).textContent(), `Asset Protection Trust • No state • Updated ${shownDate}`);
    assert.equal(await alder.getAttribute("href"), `/trusts/${ids["Alder Protection Trust"]}`);
    assert.deepEqual(await seriousViolations(page), []);
    await screenshot(page, "e2e-dashboard-light");

    await page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: "Trusts" }).click();
    await page.getByRole("heading", { name: "All Trusts" }).waitFor();
    await page.locator('ul[aria-label="Trusts"] > li').first().waitFor();
    assert.deepEqual(await cardNames(page), byDate, "newest change first");

    const elm = page.locator(`li[data-trust-id="${ids["Elm Office Trust"]}"]`);
    assert.match(await elm.textContent(), /Type: family_office/);
    const alderCard = page.locator(`li[data-trust-id="${ids["Alder Protection Trust"]}"]`);
    assert.match(await alderCard.textContent(), /State: Not specified/);
    assert.match(await page.locator(`li[data-trust-id="${ids["Oak Family Trust"]}"]`).textContent(), /Active/);
    assert.match(await alderCard.textContent(), /Draft/);

    const select = page.getByRole("combobox", { name: "Filter by type" });
    const options = await select.locator("option").evaluateAll((all) => all.map((o) => [o.value, o.textContent]));
    assert.deepEqual(options, [
      ["", "All types"],
      ["asset_protection", "Asset Protection Trust"],
      ["charitable", "Charitable Trust"],
      ["family_office", "family_office"],
      ["irrevocable", "Irrevocable Trust"],
      ["living", "Living Trust"],
      ["revocable", "Revocable Trust"],
      ["special_needs", "Special Needs Trust"],
    ]);

    const search = page.getByRole("searchbox", { name: "Search by name" });
    await search.fill("BIRCH");
    assert.deepEqual(await cardNames(page), ["birch legacy trust"]);
    await search.fill("trust");
    assert.deepEqual(await cardNames(page), byDate.filter((n) => n.toLowerCase().includes("trust")));
    // The type options stay those of all loaded trusts, whatever the search.
    assert.equal(await select.locator("option").count(), 8);
    await search.fill("no such name");
    await page.getByText("No trusts match your search").waitFor();
    assert.equal(await search.count(), 1);
    await search.fill("");

    await select.selectOption("charitable");
    assert.deepEqual(await cardNames(page), ["Cedar Charitable Fund"]);
    await select.selectOption("");

    const sortButton = (name) => page.getByRole("group", { name: "Sort" }).getByRole("button", { name });
    assert.equal(await sortButton(/^Date/).textContent(), "Date ↓");
    const aToZ = [
      "Alder Protection Trust", "birch legacy trust", "Cedar Charitable Fund", "Elm Office Trust",
      "Maple Needs Trust", "Oak Family Trust", "Pine Irrevocable Trust",
    ];
    await sortButton(/^Name/).click();
    assert.equal(await sortButton(/^Name/).textContent(), "Name ↑");
    assert.deepEqual(await cardNames(page), aToZ);
    await sortButton(/^Name/).click();
    assert.deepEqual(await cardNames(page), [...aToZ].reverse());
    await sortButton(/^Type/).click();
    assert.deepEqual(await cardNames(page), [
      "Alder Protection Trust", "Cedar Charitable Fund", "Elm Office Trust", "Pine Irrevocable Trust",
      "Oak Family Trust", "birch legacy trust", "Maple Needs Trust",
    ]);
    await sortButton(/^Date/).click();
    assert.equal(await sortButton(/^Date/).textContent(), "Date ↑");
    assert.deepEqual(await cardNames(page), [...byDate].reverse(), "from another key: the oldest change first");
    assert.deepEqual(await seriousViolations(page), []);
    await screenshot(page, "e2e-trusts-light");
    await page.getByRole("button", { name: "Switch to Dark Mode" }).click();
    await screenshot(page, "e2e-trusts-dark");
    assert.deepEqual(await seriousViolations(page), [], "dark mode");
    await page.setViewportSize({ width: 800, height: 600 });
    await screenshot(page, "e2e-trusts-dark-800");
    await page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: "Dashboard" }).click();
    await rows.first().waitFor();
    await screenshot(page, "e2e-dashboard-dark-800");
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("delete: cancelled keeps the trust, confirmed removes it; View leads to the detail page", async () => {
  const names = async () => (await bridge.command("get_trusts")).map((t) => t.name);
  const { context, page, errors } = await openPage(browser, bridge.base, "/trusts");
  try {
    await page.locator('ul[aria-label="Trusts"] > li').first().waitFor();
    const before = await names();
    await page.getByRole("button", { name: "Delete Maple Needs Trust" }).click();
    const dialog = page.getByRole("alertdialog");
    assert.equal(await dialog.locator("p").textContent(), 'Are you sure you want to delete "Maple Needs Trust"?');
    await screenshot(page, "e2e-trusts-confirm");
    await dialog.getByRole("button", { name: "Cancel" }).click();
    assert.equal(await dialog.count(), 0);
    assert.deepEqual(await names(), before);

    await page.getByRole("button", { name: "Delete Maple Needs Trust" }).click();
    const maple = (await bridge.command("get_trusts")).find((t) => t.name === "Maple Needs Trust");
    await dialog.getByRole("button", { name: "Confirm" }).click();
    await page.locator(`li[data-trust-id="${maple.id}"]`).waitFor({ state: "detached" });
    await page.locator('ul[aria-label="Trusts"] > li').first().waitFor();
    assert.equal(await dialog.count(), 0);
    assert.deepEqual(await names(), before.filter((n) => n !== "Maple Needs Trust"));
    assert.ok(!(await cardNames(page)).includes("Maple Needs Trust"));

    const oak = (await bridge.command("get_trusts")).find((t) => t.name === "Oak Family Trust");
    await page.getByRole("button", { name: "View Oak Family Trust" }).click();
    await page.waitForURL((url) => url.pathname === `/trusts/${oak.id}`);
    await page.goto(bridge.base + "/trusts");
    await page.getByRole("button", { name: "+ New Trust" }).click();
    await page.waitForURL((url) => url.pathname === "/trusts/new");
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
