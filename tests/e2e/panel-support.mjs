// What the clause editor and document panel tests share: the panel on the trust's page, waiting
// for a write to arrive, the commands a page sent, and the exported files read back.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { openPage, sourceDir } from "./harness.mjs";

const require = createRequire(path.join(sourceDir, "frontend", "package.json"));
export const AxeBuilder = require("@axe-core/playwright").default;

// The trust's page, on the tab that holds the document panel.
export async function openPanel(browser, bridge, trustId, options = {}) {
  const opened = await openPage(browser, bridge.base, `/trusts/${trustId}`, options);
  opened.panel = await showPanel(opened.page);
  return opened;
}

// On a trust's page: opens the terms tab when the panel is not shown yet, and gives the panel.
export async function showPanel(page) {
  const panel = page.locator('[data-panel="trust-document"]');
  const termsTab = page.getByRole("button", { name: /^\W*Terms\b.*items/ });
  await panel.or(termsTab).first().waitFor();
  if (!(await panel.isVisible())) await termsTab.click();
  await panel.waitFor();
  return panel;
}

export async function eventually(what, probe, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    try {
      last = await probe();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`timed out waiting for ${what} (last: ${last})`);
}

// Every call of the named commands that the page sends: { command, args } in order.
export async function recordCommands(page, names) {
  const calls = [];
  for (const name of names) {
    await page.route(`**/invoke/${name}`, async (route) => {
      calls.push({ command: name, args: JSON.parse(route.request().postData() ?? "{}") });
      await route.continue();
    });
  }
  return calls;
}

export async function storedTerms(bridge, trustId) {
  return (await bridge.command("get_trust", { id: trustId })).terms;
}

export async function storedClauses(bridge, trustId) {
  return JSON.parse(JSON.parse(await bridge.command("get_trust_clause_configs", { trustId })).clauses);
}

export function pdfText(file) {
  return execFileSync("pdftotext", ["-layout", file, "-"], { encoding: "utf8" });
}

// A DOCX file as LibreOffice opens it: converted to PDF, then read back.
export function docxText(file) {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), "keldravine-docx-"));
  try {
    execFileSync("soffice", [`-env:UserInstallation=file://${out}/profile`, "--headless", "--convert-to", "pdf", "--outdir", out, file], {
      stdio: "ignore",
      timeout: 120000,
    });
    const pdf = path.join(out, path.basename(file).replace(/\.docx$/, ".pdf"));
    assert.ok(fs.existsSync(pdf), `LibreOffice made no PDF of ${file}`);
    return pdfText(pdf);
  } finally {
    fs.rmSync(out, { recursive: true, force: true });
  }
}

export async function seriousViolations(page) {
  const results = await new AxeBuilder({ page }).analyze();
  return results.violations
    .filter((v) => v.impact === "serious" || v.impact === "critical")
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
}
