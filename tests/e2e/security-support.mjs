// Steps that the security and settings browser tests share: the set-up, the unlock, and a record
// of the commands the page sends.
import assert from "node:assert/strict";

export const PASSPHRASE = "correct-horse-1";

export const lockScreen = (page) => page.locator('[data-screen="lock"]');

// Every command the page sends from now on, by name, in order.
export function recordCommands(page) {
  const names = [];
  page.on("request", (request) => {
    const match = /\/invoke\/([^/?]+)$/.exec(new URL(request.url()).pathname);
    if (match) names.push(decodeURIComponent(match[1]));
  });
  return names;
}

// Sets the passphrase through the set-up screen and answers with the codes the modal shows.
export async function setUpThroughScreen(page, passphrase = PASSPHRASE) {
  await page.locator('[data-screen="setup"]').waitFor();
  await page.getByLabel("Passphrase", { exact: true }).fill(passphrase);
  await page.getByLabel("Confirm Passphrase").fill(passphrase);
  await page.getByRole("button", { name: "Set Passphrase" }).click();
  const modal = page.getByRole("dialog", { name: "Recovery Codes" });
  await modal.waitFor();
  const codes = await modal.getByRole("list", { name: "Recovery codes" }).locator("li span").allTextContents();
  assert.equal(codes.length, 8);
  for (const code of codes) assert.match(code, /^[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}$/);
  return { modal, codes };
}

export async function unlockThroughScreen(page, passphrase = PASSPHRASE) {
  await lockScreen(page).waitFor();
  await page.getByLabel("Passphrase", { exact: true }).fill(passphrase);
  await page.getByRole("button", { name: "Unlock" }).click();
  await page.getByRole("navigation", { name: "Main" }).waitFor();
}
