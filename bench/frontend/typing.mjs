// Typing latency of the document panel's editor against a plain textarea holding the same text,
// measured side by side in one page of headless Chromium against scripts/bridge: for each typed
// character, the time from its keydown to the next painted frame. A benchmark, not a test:
//   node bench/frontend/typing.mjs [--smoke]     (the page and bridge of build/, or KELDRAVINE_BUILD_DIR)
// Prints the medians, the ratio and a README table row; the target is a ratio of at most 2.
// --smoke types a few keys into a short text, only to show that the benchmark still runs.

import path from "node:path";
import { fileURLToPath } from "node:url";
import { inPrivateKeyring } from "../private_keyring.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
inPrivateKeyring(root);
process.env.KELDRAVINE_SOURCE_DIR ??= root;
const { launchBrowser, openPage, skipLock, startBridge } = await import(path.join(root, "tests", "e2e", "harness.mjs"));
const { showPanel } = await import(path.join(root, "tests", "e2e", "panel-support.mjs"));

const SMOKE = process.argv.includes("--smoke");
const CLAUSES = SMOKE ? 6 : 60;
const KEYS = SMOKE ? 5 : Number(process.env.KELDRAVINE_TYPING_KEYS ?? 200);

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

const bridge = await startBridge();
const browser = await launchBrowser();
try {
  await skipLock(bridge);
  const trust = await bridge.command("create_trust", { name: "Benchmark Trust", trustType: "living", state: "CA" });
  const templates = (await bridge.command("get_templates")).filter((t) => t.default_terms);
  const terms = Array.from({ length: CLAUSES }, (_, i) => `${i + 1}. ${templates[i % templates.length].default_terms}\n\n`).join("");
  await bridge.command("update_trust_terms", { trustId: trust.id, terms });

  const { page } = await openPage(browser, bridge.base, `/trusts/${trust.id}`);
  await page.evaluate(() => localStorage.setItem("keldravine-settings", JSON.stringify({ state: { autoSave: false }, version: 0 })));
  await page.reload();
  // The document panel sits behind the trust page's Terms tile.
  const panel = await showPanel(page);
  await panel.getByRole("button", { name: "Edit Document" }).click();
  const editor = page.getByRole("textbox", { name: "Trust document text" });
  await editor.waitFor();
  await page.evaluate((text) => {
    const area = document.createElement("textarea");
    area.id = "bench-plain";
    area.value = text;
    area.style.cssText = "width:100%;min-height:400px;font-family:monospace;white-space:pre-wrap";
    document.querySelector('[data-panel="trust-document"]').append(area);
    // Keydown to the frame that paints its result: the frame after the next animation frame.
    window.__latencies = { editor: [], plain: [] };
    document.addEventListener(
      "keydown",
      (event) => {
        if (event.key.length !== 1) return;
        const start = performance.now();
        const which = event.target.id === "bench-plain" ? "plain" : "editor";
        requestAnimationFrame(() => setTimeout(() => window.__latencies[which].push(performance.now() - start), 0));
      },
      true,
    );
  }, terms);

  const type = async (locator) => {
    await locator.click();
    await page.keyboard.press("Control+End");
    for (let i = 0; i < KEYS; i++) {
      await page.keyboard.press(String.fromCharCode(97 + (i % 26)));
      await page.waitForTimeout(20);
    }
  };
  // Alternate rounds so that neither side gets the warmer browser.
  for (let round = 0; round < 2; round++) {
    await type(editor);
    await type(page.locator("#bench-plain"));
  }
  const { editor: edited, plain } = await page.evaluate(() => window.__latencies);
  if (edited.length === 0 || plain.length === 0) throw new Error("no keystroke was measured");
  const check = await page.evaluate(() => document.querySelector(".variable-editor").textContent.length);
  const e = median(edited);
  const p = median(plain);
  const ratio = e / p;
  console.log(`editor: ${edited.length} keys, median ${e.toFixed(2)} ms; textarea: ${plain.length} keys, median ${p.toFixed(2)} ms; editor text ${check} chars`);
  console.log(
    `| typing in the document editor, ${CLAUSES}-clause terms / plain textarea (keydown to painted frame) | ${ratio.toFixed(2)} | ${e.toFixed(2)} ms vs ${p.toFixed(2)} ms | <= 2.00 ${ratio <= 2 ? "holds" : "DOES NOT HOLD"} |`,
  );
} finally {
  await browser.close();
  await bridge.stop();
}
