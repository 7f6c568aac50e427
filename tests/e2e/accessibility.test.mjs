// Every screen in headless Chromium against scripts/bridge, checked as a keyboard and screen-reader
// user meets it: no serious or critical axe-core violation, a name for every form control, and a
// visible focus on everything that Tab reaches. The gate screens come first, on a fresh data
// folder; the routed screens then show a trust made through the commands, with an entity of every
// kind, an amendment and a grantor version. Each test gathers every finding before it fails, so
// one run names them all.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import path from "node:path";
import { launchBrowser, openPage, screenshot, skipLock, sourceDir, startBridge } from "./harness.mjs";

const require = createRequire(path.join(sourceDir, "frontend", "package.json"));
const { default: AxeBuilder } = require("@axe-core/playwright");

const PASSPHRASE = "correct-horse-1";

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

async function axeFindings(page) {
  const { violations } = await new AxeBuilder({ page }).analyze();
  return violations
    .filter((v) => v.impact === "serious" || v.impact === "critical")
    .flatMap((v) => v.nodes.map((node) => `${v.id} (${v.impact}) at ${node.target.join(" ")}: ${node.failureSummary.replace(/\s+/g, " ")}`));
}

// Inputs, selects and text areas that a screen reader would announce without a name. A
// placeholder is not a name: it goes when the user types.
function unnamedControls(page) {
  return page.evaluate(() => {
    const visible = (element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility !== "hidden";
    const describe = (element) =>
      `${element.tagName.toLowerCase()}${element.id ? `#${element.id}` : ""}${element.name ? `[name=${element.name}]` : ""}${element.type ? `[type=${element.type}]` : ""}`;
    const named = (element) => {
      const labelledBy = (element.getAttribute("aria-labelledby") ?? "")
        .split(/\s+/)
        .map((id) => document.getElementById(id)?.textContent ?? "")
        .join("");
      const labels = [...(element.labels ?? [])].map((label) => label.textContent).join("");
      return [labelledBy, element.getAttribute("aria-label") ?? "", labels, element.getAttribute("title") ?? ""].some((text) => text.trim() !== "");
    };
    return [...document.querySelectorAll("input, select, textarea")]
      .filter((element) => element.type !== "hidden" && visible(element) && !named(element))
      .map((element) => `unnamed control ${describe(element)}`);
  });
}

// Walks the page with Tab (at most `limit` stops) and names every stop that shows no focus
// indicator: no outline and no ring (box-shadow) while it holds the keyboard focus.
async function focusFindings(page, limit = 60) {
  const found = [];
  await page.evaluate(() => {
    document.activeElement?.blur();
    window.getSelection()?.removeAllRanges();
  });
  const seen = new Set();
  for (let i = 0; i < limit; i++) {
    await page.keyboard.press("Tab");
    const stop = await page.evaluate(() => {
      const element = document.activeElement;
      if (!element || element === document.body) return null;
      const style = getComputedStyle(element);
      const outline = style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0;
      const ring = style.boxShadow !== "none" && style.boxShadow !== "";
      const label = (element.getAttribute("aria-label") || element.textContent || element.id || element.tagName).trim().slice(0, 40);
      const path = [];
      for (let node = element; node && node !== document.body; node = node.parentElement) {
        path.unshift(node.tagName.toLowerCase() + (node.id ? `#${node.id}` : ""));
      }
      return { key: path.join(">") + "|" + label, label: `${element.tagName.toLowerCase()} "${label}"`, visible: outline || ring };
    });
    if (!stop) continue;
    if (seen.has(stop.key)) break; // the walk came round again
    seen.add(stop.key);
    if (!stop.visible) found.push(`no visible focus on ${stop.label}`);
  }
  return found;
}

// Checks the screen as it stands and keeps its screenshot; `focus` false skips the Tab walk (for a
// screen that a Tab press would change, as a dialog that closes on blur).
async function check(page, findings, name, { focus = true } = {}) {
  await page.waitForLoadState("networkidle");
  await screenshot(page, `a11y-${name}`);
  const here = [...(await axeFindings(page)), ...(await unnamedControls(page)), ...(focus ? await focusFindings(page) : [])];
  findings.push(...here.map((finding) => `${name}: ${finding}`));
}

function assertNone(findings, errors) {
  assert.deepEqual(errors.map((error) => error.message), []);
  assert.equal(findings.length, 0, `accessibility findings:\n${findings.join("\n")}`);
}

test("the gate screens: set-up with its codes, lock and recovery", async () => {
  const findings = [];
  const { context, page, errors } = await openPage(browser, bridge.base, "/");
  try {
    await page.locator('[data-screen="setup"]').waitFor();
    await check(page, findings, "setup");

    const passphrase = page.locator("#setup-passphrase");
    if (await passphrase.count()) {
      await passphrase.fill(PASSPHRASE);
      await page.locator("#setup-confirmation").fill(PASSPHRASE);
      await check(page, findings, "setup-filled");
      await page.locator('[data-screen="setup"] button[type="submit"]').click();
      await page.getByRole("dialog").waitFor();
      await check(page, findings, "recovery-codes");
    } else {
      await bridge.command("set_passphrase", { passphrase: PASSPHRASE });
    }

    await bridge.command("lock_app");
    await page.reload();
    await page.locator('[data-screen="lock"]').waitFor();
    await check(page, findings, "lock");

    await page.getByRole("button", { name: /Forgot passphrase/ }).click();
    await page.locator('[data-screen="recovery"]').waitFor();
    await check(page, findings, "recovery");
  } finally {
    await context.close();
  }
  assertNone(findings, errors);
});

async function makeData() {
  await skipLock(bridge, PASSPHRASE);
  const trust = await bridge.command("create_trust", {
    name: "Alder Family Trust",
    trustType: "revocable",
    state: "CA",
    effectiveDate: "2026-03-01",
  });
  await bridge.command("set_trust_tax_id", { trustId: trust.id, taxId: "12-3456789" });
  const add = (entityType, name, data = {}) => bridge.command("create_entity", { entityType, trustId: trust.id, name, data });
  const grantorId = await add("grantor", "Ruth Alder", { email: "ruth@example.com", phone: "(555) 123-4567", address: "1 Elm St", city: "Fresno", state: "CA", zip: "93650" });
  await add("trustee", "Paul Alder", { role: "primary", email: "paul@example.com" });
  await add("beneficiary", "Ann Alder", { relationship: "Daughter", percentage: 50, is_primary: true });
  await add("representative", "Lee Counsel", { role: "attorney" });
  await add("trust_protector", "Mia Guard", { powers: "remove trustees" });
  await add("asset", "Family home", { type: "real_estate", value: 45000000, description: "12 Oak Lane" });
  await add("document", "Deed", { type: "deed" });
  await add("meeting_minute", "Annual meeting", { meeting_date: "2026-04-01", notes: "All present" });
  await bridge.command("create_grantor_version", { grantorId });
  const amendmentReply = await bridge.command("create_amendment", { trustId: trust.id, name: "First Amendment", description: "A gift" });
  const [amendment] = JSON.parse(await bridge.command("get_amendments", { trustId: trust.id }));
  return { trustId: trust.id, grantorId, amendmentId: amendment?.id ?? amendmentReply?.id };
}

// The tab buttons of the detail page: each names its count of items.
const tabButtons = (page) => page.getByRole("button", { name: /\d+ items?$/ });

test("every routed screen, in light and in dark", async () => {
  const { trustId, grantorId, amendmentId } = await makeData();
  const routes = [
    ["dashboard", "/"],
    ["trusts", "/trusts"],
    ["wizard", "/trusts/new"],
    ["detail", `/trusts/${trustId}`],
    ["amendments", `/trust/${trustId}/amendments`],
    ["amendment-new", `/trust/${trustId}/amendments/new`],
    ["amendment-detail", `/trust/${trustId}/amendments/${amendmentId}`],
    ["versions", `/trust/${trustId}/versions/${grantorId}`],
    ["settings", "/settings"],
  ];
  const findings = [];
  const errors = [];
  for (const mode of ["light", "dark"]) {
    for (const [name, route] of routes) {
      const opened = await openPage(browser, bridge.base, route);
      try {
        await opened.page.locator("main").first().waitFor();
        if (mode === "dark") {
          await opened.page.getByRole("button", { name: "Switch to Dark Mode" }).click();
          await opened.page.locator(".dark").first().waitFor();
        }
        await check(opened.page, findings, `${name}-${mode}`);
      } finally {
        errors.push(...opened.errors);
        await opened.context.close();
      }
    }
  }
  assertNone(findings, errors);
});

test("the detail page's tabs, the entity form of every kind, and the wizard's steps", async () => {
  const [trust] = await bridge.command("get_trusts");
  const findings = [];
  const { context, page, errors } = await openPage(browser, bridge.base, `/trusts/${trust.id}`);
  try {
    // Counted once the trust has loaded: before, the page shows no tiles at all.
    await tabButtons(page).first().waitFor();
    const tabs = await tabButtons(page).count();
    for (let i = 0; i < tabs; i++) {
      const tab = tabButtons(page).nth(i);
      const title = (await tab.textContent()).replace(/[^A-Za-z ]/g, "").replace(/items?$/, "").trim();
      // This tile leads to the amendments page, which the routes above check.
      if (title === "Amendments") continue;
      await tab.click();
      await check(page, findings, `detail-tab-${title}`);
      const add = page.getByRole("button", { name: /^\+ Add/ });
      if ((await add.count()) === 1) {
        await add.click();
        await page.getByRole("form").waitFor();
        await check(page, findings, `entity-form-${title}`);
        await page.getByRole("form").getByRole("button", { name: "Cancel" }).click();
        await page.getByRole("form").waitFor({ state: "detached" });
      }
    }

    // The wizard: step 1 filled, then each further step as far as it goes.
    await page.goto(bridge.base + "/trusts/new");
    const name = page.getByLabel("Trust Name");
    await name.waitFor();
    {
      await name.fill("Birch Trust");
      await page.getByRole("button", { name: /^Living Trust/ }).click();
      await page.getByLabel("Governing State").selectOption("TX");
      for (let step = 2; step <= 3; step++) {
        const next = page.getByRole("button", { name: "Next" });
        if (!(await next.count()) || (await next.isDisabled())) break;
        await next.click();
        await page.locator('ol[aria-label="Steps"] [aria-current="step"]', { hasText: `Step ${step}` }).waitFor();
        await check(page, findings, `wizard-step-${step}`);
      }
    }
  } finally {
    await context.close();
  }
  assertNone(findings, errors);
});
