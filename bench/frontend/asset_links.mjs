// The detail page's Assets tab of a trust with 200 assets, each linked to beneficiaries, against a
// baseline page that fetches the same answers (get_trust, get_entities, then every asset's
// get_asset_beneficiaries at once) through the same transport and writes the same cards with
// plain DOM calls. Both run in turn in one headless Chromium against scripts/bridge, measured in
// the page from the click that opens the trust to the frame painted once every asset shows its
// "Allocated to:" names (the app's Assets tab is clicked as soon as its count shows).
// Prints the medians and their ratio as a row of the benchmark table (target: at most 2x).
//   node bench/frontend/asset_links.mjs [assets] [rounds] [--smoke]   (default 200 and 15; or
//   KELDRAVINE_BENCH_ASSETS / KELDRAVINE_BENCH_ROUNDS; the page and bridge of build/, or of
//   KELDRAVINE_BUILD_DIR). --smoke is the smallest run, 2 assets and 1 round, only to show that the
//   benchmark still runs.

import path from "node:path";
import { fileURLToPath } from "node:url";
import { inPrivateKeyring } from "../private_keyring.mjs";
import { PAGE_TIMING } from "../page_timing.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
inPrivateKeyring(root);
process.env.KELDRAVINE_SOURCE_DIR ??= root;
const { launchBrowser, openPage, skipLock, startBridge } = await import("../../tests/e2e/harness.mjs");

const SMOKE = process.argv.includes("--smoke");
const [assetsArg, roundsArg] = process.argv.slice(2).filter((arg) => !arg.startsWith("--"));
const ASSETS = SMOKE ? 2 : Number(assetsArg ?? process.env.KELDRAVINE_BENCH_ASSETS ?? 200);
const RUNS = SMOKE ? 1 : Number(roundsArg ?? process.env.KELDRAVINE_BENCH_ROUNDS ?? 15);
const BENEFICIARIES = Math.max(1, Math.min(20, ASSETS));

// Runs in the page, after the shared timing helpers.
const IN_PAGE = `${PAGE_TIMING}
window.__named = () => {
  let count = 0;
  for (const line of document.querySelectorAll("article p")) if (line.textContent.startsWith("Allocated to: ")) count++;
  return count;
};
`;

// The baseline: the same transport and answers, cards with the same classes, built with
// createElement once every answer is in.
const BASELINE = (stylesheet, trustId) => `<!doctype html>
<html lang="en"><head><meta charset="UTF-8"><title>baseline</title><link rel="stylesheet" href="${stylesheet}"></head>
<body><div class="min-h-screen"><button type="button" id="open">Open</button><button type="button" id="close">Close</button>
<main id="content" class="p-6"></main></div>
<script>
const call = (command, args) => window.__KELDRAVINE_BRIDGE__({ kind: "invoke", command, args });
const content = document.getElementById("content");
function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}
document.getElementById("close").onclick = () => content.replaceChildren();
document.getElementById("open").onclick = async () => {
  content.replaceChildren(el("p", "", "Loading trust..."));
  const [trust, entities] = await Promise.all([call("get_trust", { id: "${trustId}" }), call("get_entities", { trustId: "${trustId}" })]);
  const names = new Map(entities.beneficiaries.map((b) => [b.id, b.name]));
  const links = await Promise.all(entities.assets.map((asset) => call("get_asset_beneficiaries", { assetId: asset.id })));
  const grid = el("div", "grid grid-cols-1 gap-4 lg:grid-cols-2");
  entities.assets.forEach((asset, i) => {
    const card = el("article", "rounded-lg border border-gray-200 bg-white p-4 shadow-sm");
    card.append(el("h3", "font-semibold text-gray-900", asset.name));
    if (asset.value) card.append(el("p", "text-sm text-gray-600", "Value: $" + (asset.value / 100).toLocaleString()));
    if (links[i].length) card.append(el("p", "", "Allocated to: " + links[i].map((id) => names.get(id) ?? id).join(", ")));
    grid.append(card);
  });
  content.replaceChildren(el("h1", "text-2xl font-semibold", trust.name), grid);
};
</script></body></html>`;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

async function appRound(page, trustId) {
  await page.evaluate(() => {
    history.pushState(null, "", "/");
    dispatchEvent(new PopStateEvent("popstate"));
  });
  await page.getByRole("heading", { name: "Dashboard", level: 1 }).waitFor();
  await page.waitForTimeout(150);
  return page.evaluate(
    async ([id, count]) => {
      const tab = () => document.querySelector('button[data-tab="Assets"]');
      const start = performance.now();
      history.pushState(null, "", `/trusts/${id}`);
      dispatchEvent(new PopStateEvent("popstate"));
      await window.__when(() => /\d+ items$/.test(tab()?.textContent ?? ""));
      tab().click();
      await window.__when(() => window.__named() === count);
      return (await window.__afterPaint()) - start;
    },
    [trustId, ASSETS],
  );
}

async function baseRound(page) {
  await page.click("#close");
  await page.waitForTimeout(150);
  return page.evaluate(async (count) => {
    const start = performance.now();
    document.getElementById("open").click();
    await window.__when(() => window.__named() === count);
    return (await window.__afterPaint()) - start;
  }, ASSETS);
}

const bridge = await startBridge();
const browser = await launchBrowser();
try {
  await skipLock(bridge);
  const trust = await bridge.command("create_trust", { name: "Benchmark Assets Trust", trustType: "living", state: "CA", effectiveDate: null });
  const beneficiaries = [];
  for (let i = 1; i <= BENEFICIARIES; i++) {
    beneficiaries.push(await bridge.command("create_entity", { entityType: "beneficiary", trustId: trust.id, name: `Beneficiary ${i}`, data: { email: `b${i}@example.com`, phone: "5551234567" } }));
  }
  for (let i = 1; i <= ASSETS; i++) {
    const assetId = await bridge.command("create_entity", { entityType: "asset", trustId: trust.id, name: `Asset ${i}`, data: { type: "other", value: i * 10000 } });
    const linked = [beneficiaries[i % BENEFICIARIES], beneficiaries[(i * 7) % BENEFICIARIES]];
    await bridge.command("set_asset_beneficiaries", { assetId, beneficiaryIds: [...new Set(linked)] });
  }

  const app = await openPage(browser, bridge.base, "/");
  await app.page.evaluate(IN_PAGE);
  await app.page.getByRole("heading", { name: "Dashboard", level: 1 }).waitFor();

  const stylesheet = /href="(\/assets\/[^"]+\.css)"/.exec(await (await fetch(bridge.base + "/")).text())[1];
  const base = await openPage(browser, bridge.base, "/trusts");
  await base.page.route("**/bench-baseline", (route) => route.fulfill({ contentType: "text/html", body: BASELINE(stylesheet, trust.id) }));
  await base.page.goto(bridge.base + "/bench-baseline");
  await base.page.evaluate(IN_PAGE);

  const mine = [];
  const theirs = [];
  // One warm-up round each, then the rounds that count, the two pages in turn.
  for (let round = -1; round < RUNS; round++) {
    const a = await appRound(app.page, trust.id);
    const b = await baseRound(base.page);
    if (round < 0) continue;
    mine.push(a);
    theirs.push(b);
  }
  const ratio = median(mine) / median(theirs);
  console.log(`${ASSETS} assets, ${BENEFICIARIES} beneficiaries, ${RUNS} rounds; medians:`);
  console.log(
    `| detail page, ${ASSETS.toLocaleString("en-US")} assets: opening the trust to every "Allocated to" name painted / plain DOM | ${ratio.toFixed(2)} | ${median(mine).toFixed(1)} ms vs ${median(theirs).toFixed(1)} ms | <= 2.00 ${ratio <= 2 ? "holds" : "DOES NOT HOLD"} |`,
  );
  if (app.errors.length || base.errors.length) {
    console.error("page errors:", app.errors, base.errors);
    process.exitCode = 1;
  }
} finally {
  await browser.close();
  await bridge.stop();
}
