// The trusts list with 1,000 trusts, against a baseline page that fetches the same get_trusts
// answer through the same transport and writes the same rows with plain DOM calls. Both run side
// by side, in turn, in one headless Chromium against scripts/bridge:
//   - route change: from the dashboard, the sidebar's "Trusts" until the last row of the fresh
//     get_trusts answer is painted;
//   - one typed character in the search field until the filtered rows are painted.
// Prints the medians and their ratio as rows of the benchmark table (target: at most 2x).
//   node bench/frontend/trusts_list.mjs [runs] [--smoke]   (the page and bridge of build/, or KELDRAVINE_BUILD_DIR)
// --smoke makes 20 trusts and measures one round, only to show that the benchmark still runs.

import path from "node:path";
import { fileURLToPath } from "node:url";
import { inPrivateKeyring } from "../private_keyring.mjs";
import { PAGE_TIMING } from "../page_timing.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
inPrivateKeyring(root);
process.env.KELDRAVINE_SOURCE_DIR ??= root;
const { launchBrowser, openPage, skipLock, startBridge } = await import("../../tests/e2e/harness.mjs");

const SMOKE = process.argv.includes("--smoke");
const rounds = process.argv.slice(2).find((arg) => !arg.startsWith("--"));
const TRUSTS = SMOKE ? 20 : 1000;
const RUNS = SMOKE ? 1 : Number(rounds ?? 15);
const TYPED = "7";
const SURNAMES = ["Rivera", "Okafor", "Lindqvist", "Nakamura", "Abara", "Moreau", "Castillo", "Haddad", "Novak", "Singh"];
const TYPES = ["living", "revocable", "irrevocable", "testamentary", "charitable", "special_needs", "asset_protection", "custom"];
const STATES = ["CA", "NY", "TX", "WA", null];

// Runs in the page, after the shared timing helpers.
const IN_PAGE = `${PAGE_TIMING}
window.__rows = () => document.querySelectorAll('ul[aria-label="Trusts"] > li').length;
`;

// The baseline: the same transport, the same answer, the same rows and classes, written with
// createElement and a filter over the loaded list on every input.
const BASELINE = (stylesheet) => `<!doctype html>
<html lang="en"><head><meta charset="UTF-8"><title>baseline</title><link rel="stylesheet" href="${stylesheet}"></head>
<body><div class="min-h-screen"><nav aria-label="Main">
  <button type="button" id="to-dashboard">Dashboard</button><button type="button" id="to-trusts">Trusts</button>
</nav><main id="content" class="p-6"></main></div>
<script>
const LABELS = { living: "Living Trust", revocable: "Revocable Trust", irrevocable: "Irrevocable Trust",
  testamentary: "Testamentary Trust", charitable: "Charitable Trust", special_needs: "Special Needs Trust",
  asset_protection: "Asset Protection Trust", custom: "Custom Trust" };
const content = document.getElementById("content");
let trusts = [];
function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}
function card(trust) {
  const li = el("li", "rounded-lg bg-white shadow dark:bg-gray-800 flex flex-col");
  const body = el("div", "flex-1 p-6");
  const head = el("div", "flex items-start justify-between gap-2");
  head.append(el("h3", "break-words text-lg font-semibold text-gray-900 dark:text-white", trust.name));
  const badges = el("div", "flex shrink-0 flex-wrap justify-end gap-1");
  badges.append(trust.is_draft
    ? el("span", "rounded-full bg-yellow-100 px-2 py-1 text-xs font-medium text-yellow-800", "Draft")
    : el("span", "rounded-full bg-green-100 px-2 py-1 text-xs font-medium text-green-800", "Active"));
  head.append(badges);
  const lines = el("div", "mt-3 space-y-1 text-sm text-gray-500 dark:text-gray-400");
  lines.append(el("p", "", "Type: " + (LABELS[trust.type] || trust.type || "Not specified")),
    el("p", "", "State: " + (trust.state || "Not specified")),
    el("p", "", "Updated: " + new Date(trust.updated_at.slice(0, 23) + "Z").toLocaleDateString()));
  body.append(head, lines);
  const foot = el("div", "flex border-t border-gray-200 dark:border-gray-700");
  foot.append(el("button", "flex-1 rounded-bl-lg px-4 py-3 text-gray-700", "View"),
    el("button", "rounded-br-lg px-4 py-3 text-red-600", "Delete"));
  li.append(body, foot);
  return li;
}
function rows(search) {
  const list = el("ul", "grid grid-cols-1 gap-6 md:grid-cols-2 lg:grid-cols-3");
  list.setAttribute("aria-label", "Trusts");
  const needle = search.toLowerCase();
  for (const trust of trusts) if (needle === "" || trust.name.toLowerCase().includes(needle)) list.append(card(trust));
  return list;
}
document.getElementById("to-dashboard").onclick = () => content.replaceChildren();
document.getElementById("to-trusts").onclick = async () => {
  content.replaceChildren(el("p", "", "Loading..."));
  trusts = await window.__KELDRAVINE_BRIDGE__({ kind: "invoke", command: "get_trusts", args: {} });
  const search = el("input", "min-w-[200px] flex-1 rounded-lg border border-gray-300 px-3 py-2");
  search.type = "search";
  search.setAttribute("aria-label", "Search by name");
  let list = rows("");
  search.oninput = () => { const next = rows(search.value); list.replaceWith(next); list = next; };
  content.replaceChildren(search, list);
};
</script></body></html>`;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

async function routeChange(page, { toList, toDashboard }) {
  await page.click(toDashboard);
  await page.waitForTimeout(150);
  return page.evaluate(
    async ([selector, count]) => {
      // The list counts once it shows the fresh answer: both pages show "Loading..." while they
      // wait for it (the app may first show the rows that its store still holds).
      let loading = false;
      const shown = () => {
        loading ||= document.querySelector("main")?.textContent.trim() === "Loading...";
        return loading && window.__rows() === count;
      };
      const start = performance.now();
      document.querySelector(selector).click();
      await window.__when(shown);
      return (await window.__afterPaint()) - start;
    },
    [toList, TRUSTS],
  );
}

async function typeOne(page, expected) {
  const search = page.getByRole("searchbox", { name: "Search by name" });
  await search.fill("");
  await page.waitForFunction((count) => window.__rows() === count, TRUSTS);
  await search.focus();
  await page.waitForTimeout(50);
  await page.evaluate((count) => {
    window.__typed = new Promise((resolve) => {
      window.addEventListener("keydown", async function once() {
        window.removeEventListener("keydown", once, true);
        const start = performance.now();
        await window.__when(() => window.__rows() === count);
        resolve((await window.__afterPaint()) - start);
      }, true);
    });
  }, expected);
  await page.keyboard.type(TYPED);
  return page.evaluate(() => window.__typed);
}

const bridge = await startBridge();
const browser = await launchBrowser();
try {
  await skipLock(bridge);
  for (let i = 1; i <= TRUSTS; i++) {
    await bridge.command("create_trust", {
      name: `${SURNAMES[i % SURNAMES.length]} Family Trust ${i}`,
      trustType: TYPES[i % TYPES.length],
      state: STATES[i % STATES.length],
      effectiveDate: null,
    });
  }
  const loaded = await bridge.command("get_trusts");
  const expected = loaded.filter((t) => t.name.toLowerCase().includes(TYPED)).length;

  const app = await openPage(browser, bridge.base, "/");
  await app.page.evaluate(IN_PAGE);
  await app.page.getByRole("region", { name: "Recent Trusts" }).getByRole("link").first().waitFor();
  const appNav = {
    toList: 'nav[aria-label="Main"] li:nth-child(2) button',
    toDashboard: 'nav[aria-label="Main"] li:nth-child(1) button',
  };

  const stylesheet = /href="(\/assets\/[^"]+\.css)"/.exec(await (await fetch(bridge.base + "/")).text())[1];
  const base = await openPage(browser, bridge.base, "/trusts");
  await base.page.route("**/bench-baseline", (route) =>
    route.fulfill({ contentType: "text/html", body: BASELINE(stylesheet) }),
  );
  await base.page.goto(bridge.base + "/bench-baseline");
  await base.page.evaluate(IN_PAGE);
  const baseNav = { toList: "#to-trusts", toDashboard: "#to-dashboard" };

  const times = { appRoute: [], baseRoute: [], appType: [], baseType: [] };
  // One warm-up round each, then the rounds that count, the two pages in turn.
  for (let round = -1; round < RUNS; round++) {
    const a = await routeChange(app.page, appNav);
    const b = await routeChange(base.page, baseNav);
    const c = await typeOne(app.page, expected);
    const d = await typeOne(base.page, expected);
    if (round < 0) continue;
    times.appRoute.push(a);
    times.baseRoute.push(b);
    times.appType.push(c);
    times.baseType.push(d);
  }
  const row = (what, mine, theirs) => {
    const ratio = median(mine) / median(theirs);
    return `| ${what} | ${ratio.toFixed(2)} | ${median(mine).toFixed(1)} ms vs ${median(theirs).toFixed(1)} ms | <= 2.00 ${
      ratio <= 2 ? "holds" : "DOES NOT HOLD"
    } |`;
  };
  console.log(`${TRUSTS} trusts, ${RUNS} rounds, "${TYPED}" typed keeps ${expected} rows; medians:`);
  const trusts = TRUSTS.toLocaleString("en-US");
  console.log(row(`trusts list, ${trusts} trusts: route change to last row painted / plain DOM`, times.appRoute, times.baseRoute));
  console.log(row(`trusts list, ${trusts} trusts: one typed search character / plain DOM`, times.appType, times.baseType));
  if (app.errors.length || base.errors.length) {
    console.error("page errors:", app.errors, base.errors);
    process.exitCode = 1;
  }
} finally {
  await browser.close();
  await bridge.stop();
}
