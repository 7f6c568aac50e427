// What opens is seen and what is clicked stays put, in headless Chromium against scripts/bridge: a
// tile's panel and an edit form scroll into view at 1200x800 and 800x600; the clause editor keeps
// its place through tab changes and folding; Enter in the tax id field saves it; checkboxes and
// radio buttons show their state in light and dark; axe finds nothing serious or critical on the
// detail page's tabs and entity forms in dark mode (the light ones are in accessibility.test.mjs).

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import path from "node:path";
import { launchBrowser, openPage, screenshot, skipLock, sourceDir, startBridge } from "./harness.mjs";
import { addEntity, makeTrust } from "./trust-fixture.mjs";

const require = createRequire(path.join(sourceDir, "frontend", "package.json"));
const { default: AxeBuilder } = require("@axe-core/playwright");

let bridge;
let browser;
let trustId;

before(async () => {
  bridge = await startBridge();
  await skipLock(bridge);
  browser = await launchBrowser();
  ({ id: trustId } = await makeTrust(bridge, { name: "Rowan Trust" }));
  // Enough cards that the form under them opens below the fold at both sizes.
  for (const name of ["Ann", "Ben", "Cy", "Dee", "Eve", "Finn", "Gus", "Hal"]) {
    await addEntity(bridge, trustId, "beneficiary", `${name} Rowan`, { email: `${name.toLowerCase()}@example.com`, relationship: "Child" });
  }
  await addEntity(bridge, trustId, "meeting_minute", "Annual meeting", { meeting_date: "2026-04-01" });
});

after(async () => {
  await browser?.close();
  await bridge?.stop();
});

async function withPage(route, viewport, body) {
  const opened = await openPage(browser, bridge.base, route, { viewport });
  try {
    await body(opened.page);
    assert.deepEqual(opened.errors.map((e) => e.message), []);
  } finally {
    await opened.context.close();
  }
}

const tab = (page, title) => page.getByRole("button", { name: new RegExp(`^(\\S+ )?${title}\\s*\\d+ items$`) });

// Seen: its top is inside the window, and either all of it shows or its top is high enough that
// the larger part of the window shows it.
function inView(locator) {
  return locator.evaluate((element) => {
    const { top, bottom } = element.getBoundingClientRect();
    return { top: Math.round(top), shownEnough: top >= 0 && (bottom <= innerHeight || top <= innerHeight * 0.6) };
  });
}

const SIZES = [
  { width: 1200, height: 800 },
  { width: 800, height: 600 },
];

test("a tile's panel, chosen with the keyboard, and an edit form opened from a card come into view", async () => {
  for (const viewport of SIZES) {
    const size = `${viewport.width}x${viewport.height}`;
    await withPage(`/trusts/${trustId}`, viewport, async (page) => {
      await page.getByRole("heading", { name: "Quick Stats" }).waitFor();
      for (const [title, subject] of [
        ["Tax ID", page.getByRole("region", { name: "Tax Identification Number" })],
        ["Meetings", page.getByRole("article", { name: "Annual meeting" })],
        ["Terms", page.locator('[data-panel="trust-document"]')],
        ["Beneficiaries", page.getByRole("article", { name: "Ann Rowan" })],
      ]) {
        await page.evaluate(() => scrollTo(0, 0));
        await tab(page, title).focus();
        await page.keyboard.press("Enter");
        await subject.waitFor();
        await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
        assert.ok((await inView(subject)).shownEnough, `${size}: the ${title} tile's panel is in view: ${JSON.stringify(await inView(subject))}`);
      }
      await screenshot(page, `e2e-focus-view-beneficiaries-${size}`);

      // The form opens under the eight cards, out of sight until it is brought up.
      await page.getByRole("article", { name: "Ann Rowan" }).getByRole("button", { name: "Edit" }).click();
      const form = page.getByRole("form", { name: "Edit entry" });
      await form.waitFor();
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
      assert.ok((await inView(form)).shownEnough, `${size}: the edit form is in view: ${JSON.stringify(await inView(form))}`);
      assert.equal(await form.getByLabel("Name *").inputValue(), "Ann Rowan");
      await screenshot(page, `e2e-focus-view-edit-form-${size}`);
    });
  }
});

test("at 1200x800 a tile whose panel shows already does not move the page", async () => {
  await withPage(`/trusts/${trustId}`, SIZES[0], async (page) => {
    await page.getByRole("heading", { name: "Quick Stats" }).waitFor();
    await tab(page, "Tax ID").click();
    await page.getByRole("region", { name: "Tax Identification Number" }).waitFor();
    assert.equal(await page.evaluate(() => scrollY), 0);
  });
});

test("the clause editor stands still through tab changes and folding; a clause's title folds it too", async () => {
  for (const viewport of SIZES) {
    await withPage(`/trusts/${trustId}`, viewport, async (page) => {
      await tab(page, "Terms").click();
      await page.getByRole("button", { name: "+/- Clauses" }).click();
      const modal = page.locator('[data-modal="clause-editor"]');
      await modal.locator("li[data-clause]").first().waitFor();
      const done = modal.getByRole("button", { name: "Done" });
      const where = async () => {
        const [box, button, core] = await Promise.all([modal.boundingBox(), done.boundingBox(), modal.getByRole("tab", { name: "Core" }).boundingBox()]);
        return { top: Math.round(box.y), done: Math.round(button.y), tabs: Math.round(core.y) };
      };
      const opened = await where();
      const card = modal.locator('li[data-clause="trust_declaration"]');
      const arrow = card.getByRole("button", { name: /^(Expand|Collapse) / });
      const moves = [
        ["the Trustee tab", () => modal.getByRole("tab", { name: "Trustee" }).click()],
        ["the Amendment Clauses tab", () => modal.getByRole("tab", { name: "Amendment Clauses" }).click()],
        ["the Core tab", () => modal.getByRole("tab", { name: "Core" }).click()],
        ["Expand All", () => modal.getByRole("button", { name: "Expand All" }).click()],
        ["Collapse All", () => modal.getByRole("button", { name: "Collapse All" }).click()],
        ["a title clicked", () => card.getByText("Trust Declaration", { exact: true }).click()],
      ];
      for (const [what, move] of moves) {
        await move();
        assert.deepEqual(await where(), opened, `${viewport.width}x${viewport.height}: after ${what}`);
      }
      // The title click expanded the card; the arrow folds it again, and the title opens it once more.
      assert.equal(await arrow.getAttribute("aria-expanded"), "true");
      await card.getByRole("textbox").waitFor();
      await arrow.click();
      assert.equal(await arrow.getAttribute("aria-expanded"), "false");
      await card.getByText("Trust Declaration", { exact: true }).click();
      assert.equal(await arrow.getAttribute("aria-expanded"), "true");
      await card.getByText("Trust Declaration", { exact: true }).click();
      assert.equal(await arrow.getAttribute("aria-expanded"), "false");
      assert.deepEqual(await where(), opened);
      await screenshot(page, `e2e-focus-view-clause-editor-${viewport.width}x${viewport.height}`);
    });
  }
});

test("Enter in the tax id field saves it as the button does; a malformed one is refused the same way", async () => {
  await withPage(`/trusts/${trustId}`, SIZES[0], async (page) => {
    await tab(page, "Tax ID").click();
    await page.getByRole("button", { name: "Add Tax ID" }).click();
    const field = page.getByLabel("Tax ID", { exact: true });
    await field.fill("12345");
    await field.press("Enter");
    await page.getByText("Invalid format (EIN: XX-XXXXXXX, SSN: XXX-XX-XXXX)").waitFor();
    assert.equal(await bridge.command("get_trust_tax_id", { trustId }), null);

    await field.fill("123456789");
    assert.equal(await field.inputValue(), "123-45-6789");
    await field.press("Enter");
    await page.getByRole("button", { name: "Edit", exact: true }).waitFor();
    assert.equal(await bridge.command("get_trust_tax_id", { trustId }), "123-45-6789");
    assert.equal(await field.count(), 0, "the editor closed");
  });
});

const WHITE = "rgb(255, 255, 255)";

// The relative luminance of a CSS rgb() colour, and the contrast of two.
const luminance = (rgb) => {
  const [r, g, b] = rgb.match(/[\d.]+/g).slice(0, 3).map((c) => {
    const v = Number(c) / 255;
    return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
};
const contrast = (a, b) => {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
};

// The first element's painted background, looking through transparent ancestors.
function paint(locator) {
  return locator.evaluate((element) => {
    const surface = (e) => {
      for (let node = e.parentElement; node; node = node.parentElement) {
        const colour = getComputedStyle(node).backgroundColor;
        if (colour !== "rgba(0, 0, 0, 0)" && colour !== "transparent") return colour;
      }
      return "rgb(255, 255, 255)";
    };
    const style = getComputedStyle(element);
    return { background: style.backgroundColor, border: style.borderTopColor, image: style.backgroundImage, surface: surface(element) };
  });
}

// Whether the element's background image loads under the page's own policy, as the engine
// painting it would load it (a data: image, for one, is refused there).
function markLoads(locator) {
  return locator.evaluate((element) => {
    const url = /url\("?(.*?)"?\)/.exec(getComputedStyle(element).backgroundImage)?.[1];
    if (!url) return false;
    return new Promise((resolve) => {
      const image = new Image();
      image.onload = () => resolve(image.naturalWidth > 0);
      image.onerror = () => resolve(false);
      image.src = url;
    });
  });
}

test("checkboxes and radio buttons show ticked and unticked apart in both schemes; axe on the dark detail page", async () => {
  const findings = [];
  await withPage(`/trusts/${trustId}`, SIZES[0], async (page) => {
    await page.getByRole("heading", { name: "Quick Stats" }).waitFor();
    for (const dark of [false, true]) {
      if (dark) {
        await page.getByRole("button", { name: "Switch to Dark Mode" }).click();
        await page.locator(".dark").first().waitFor();
      }
      const scheme = dark ? "dark" : "light";
      await tab(page, "Terms").click();
      const unticked = await paint(page.getByLabel("Include Asset Schedules"));
      const ticked = await paint(page.getByLabel("Buy/Sell Property"));
      // Unticked: an outline that stands out from the card, on the card's own tone.
      assert.ok(contrast(unticked.border, unticked.surface) >= 3, `${scheme}: the unticked box's outline ${JSON.stringify(unticked)}`);
      assert.ok(contrast(unticked.background, unticked.surface) < 1.6, `${scheme}: the unticked box is no bright square ${JSON.stringify(unticked)}`);
      // Ticked: a fill that stands out from the card, with the white mark drawn on it.
      assert.ok(contrast(ticked.background, ticked.surface) >= 3, `${scheme}: the ticked box's fill ${JSON.stringify(ticked)}`);
      assert.ok(contrast(ticked.background, WHITE) >= 3, `${scheme}: the mark on the fill ${JSON.stringify(ticked)}`);
      assert.equal(await markLoads(page.getByLabel("Buy/Sell Property")), true, `${scheme}: the tick is drawn ${ticked.image}`);
      await screenshot(page, `e2e-focus-view-checkboxes-${scheme}`);

      await tab(page, "Tax ID").click();
      // The tax id stored by the test above opens the editor on SSN, as no tax id does.
      await page.getByRole("button", { name: /^(Add Tax ID|Edit)$/ }).click();
      const chosen = await paint(page.getByLabel("SSN (XXX-XX-XXXX)"));
      const other = await paint(page.getByLabel("EIN (XX-XXXXXXX)"));
      assert.ok(contrast(other.border, other.surface) >= 3, `${scheme}: the unchosen radio button's outline ${JSON.stringify(other)}`);
      assert.ok(contrast(chosen.background, chosen.surface) >= 3, `${scheme}: the chosen radio button's fill ${JSON.stringify(chosen)}`);
      assert.equal(await markLoads(page.getByLabel("SSN (XXX-XX-XXXX)")), true, `${scheme}: the chosen radio button has its dot`);
      await page.getByRole("button", { name: "Cancel" }).click();
    }

    // Every tab in dark, with its entity form open where it has one.
    const tabs = page.getByRole("button", { name: /\d+ items?$/ });
    for (let i = 0; i < (await tabs.count()); i++) {
      const title = (await tabs.nth(i).textContent()).replace(/[^A-Za-z ]/g, "").replace(/items?$/, "").trim();
      if (title === "Amendments") continue;
      await tabs.nth(i).click();
      const check = async (name) => {
        const { violations } = await new AxeBuilder({ page }).analyze();
        for (const v of violations.filter((v) => v.impact === "serious" || v.impact === "critical")) {
          for (const node of v.nodes) findings.push(`${name}: ${v.id} at ${node.target.join(" ")}: ${node.failureSummary.replace(/\s+/g, " ")}`);
        }
      };
      await check(`dark ${title}`);
      const add = page.getByRole("button", { name: /^\+ Add/ });
      if ((await add.count()) === 1) {
        await add.click();
        await page.getByRole("form").waitFor();
        await check(`dark ${title} form`);
        await screenshot(page, `e2e-focus-view-dark-form-${title.replace(/ /g, "-")}`);
        await page.getByRole("form").getByRole("button", { name: "Cancel" }).click();
      }
    }
  });
  assert.deepEqual(findings, []);
});
