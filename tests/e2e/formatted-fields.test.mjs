// The fields that are rewritten while the user types (phone numbers, tax ids, recovery codes) in
// headless Chromium against scripts/bridge: every digit of a number is kept, typed or pasted, in
// the entity forms and in the wizard; an edit in the middle goes on where the caret is; what is
// shown is what is stored, read back through the commands.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, openPage, screenshot, skipLock, startBridge } from "./harness.mjs";
import { entities, makeTrust } from "./trust-fixture.mjs";

let bridge;
let browser;

before(async () => {
  bridge = await startBridge();
  await skipLock(bridge);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await bridge?.stop();
});

async function withPage(route, body, base = bridge.base) {
  const opened = await openPage(browser, base, route);
  await opened.context.grantPermissions(["clipboard-read", "clipboard-write"]);
  try {
    await body(opened.page);
    assert.deepEqual(opened.errors, []);
  } finally {
    await opened.context.close();
  }
}

// Puts the text into the field as a paste from the clipboard does: at the caret, in one go.
async function paste(page, field, text) {
  await page.evaluate((value) => navigator.clipboard.writeText(value), text);
  await field.focus();
  await page.keyboard.press("ControlOrMeta+V");
}

// The field's text with "|" where the caret stands.
const withCaret = (field) =>
  field.evaluate((element) => `${element.value.slice(0, element.selectionStart)}|${element.value.slice(element.selectionEnd)}`);

async function placeCaret(field, at) {
  await field.focus();
  await field.evaluate((element, position) => element.setSelectionRange(position, position), at);
}

const tab = (page, title) => page.getByRole("button", { name: new RegExp(`^(\\S+ )?${title}\\s*\\d+ items$`) });
const form = (page) => page.getByRole("form");

// What is typed or pasted, and what the field then shows, which is what is stored.
const PHONES = [
  { what: "ten digits", typed: "5551234567", shown: "(555) 123-4567" },
  { what: "+1 and eleven digits", typed: "+15551234567", shown: "+1 (555) 123-4567" },
  { what: "eleven digits starting with 1", typed: "15551234567", shown: "+1 (555) 123-4567" },
  { what: "a UK number", typed: "+44 20 7946 0958", shown: "+44 20 7946 0958" },
  { what: "a German number", typed: "+49 30 12345678", shown: "+49 30 12345678" },
  { what: "fifteen digits", typed: "+123456789012345", shown: "+123456789012345" },
  { what: "a sixteenth digit is not taken", typed: "+1234567890123456", shown: "+123456789012345" },
  { what: "a UK number pasted", pasted: "+44 20 7946 0958", shown: "+44 20 7946 0958" },
  { what: "a pasted number with dots", pasted: "555.123.4567", shown: "(555) 123-4567" },
  { what: "a pasted number with dashes and blanks", pasted: "  +49-30-1234-5678  ", shown: "+49 30 1234 5678" },
  { what: "a pasted UK number with dots", pasted: "+44.20.7946.0958", shown: "+44 20 7946 0958" },
  { what: "a pasted +1 number with dashes", pasted: "+1-555-123-4567", shown: "+1 (555) 123-4567" },
];

test("entity forms: a phone number keeps every digit, typed or pasted, and is stored as shown", async () => {
  const trust = await makeTrust(bridge, { name: "Phone Trust" });
  await withPage(`/trusts/${trust.id}`, async (page) => {
    await tab(page, "Grantors").click();
    for (const [n, item] of PHONES.entries()) {
      await page.getByRole("button", { name: "+ Add grantor" }).click();
      await page.getByLabel("Name *", { exact: true }).fill(`Grantor ${n}`);
      await page.getByLabel("Email", { exact: true }).fill(`g${n}@example.com`);
      const phone = page.getByLabel("Phone", { exact: true });
      if (item.pasted) await paste(page, phone, item.pasted);
      else await phone.pressSequentially(item.typed);
      assert.equal(await phone.inputValue(), item.shown, item.what);
      if (n === 3) {
        await screenshot(page, "e2e-formatted-uk-phone");
        await page.getByRole("button", { name: "Switch to Dark Mode" }).click();
        await screenshot(page, "e2e-formatted-uk-phone-dark");
        await page.getByRole("button", { name: "Switch to Light Mode" }).click();
      }
      await form(page).getByRole("button", { name: "Save", exact: true }).click();
      await form(page).waitFor({ state: "detached" });
    }
    const stored = Object.fromEntries((await entities(bridge, trust.id)).grantors.map((g) => [g.name, g.phone]));
    for (const [n, item] of PHONES.entries()) assert.equal(stored[`Grantor ${n}`], item.shown, item.what);
  });
});

test("wizard: party phones keep every digit, and the tax id takes a pasted number with blanks", async () => {
  await withPage("/trusts/new", async (page) => {
    await page.getByLabel("Trust Name").fill("Wizard Phone Trust");
    await page.getByRole("button", { name: /^Living Trust/ }).click();
    await page.getByLabel("Governing State").selectOption("CA");
    const taxId = page.getByLabel("Tax Identification Number", { exact: true });
    await paste(page, taxId, "  12 3456789 ");
    assert.equal(await taxId.inputValue(), "12-3456789");
    await page.getByRole("button", { name: "Next" }).click();

    await page.getByRole("button", { name: "+ Add Grantor" }).click();
    await page.getByLabel("Grantor 1 name", { exact: true }).fill("Una Kent");
    await page.getByLabel("Grantor 1 phone", { exact: true }).pressSequentially("+44 20 7946 0958");
    await page.getByRole("button", { name: "+ Add Trustee" }).click();
    await page.getByLabel("Trustee 1 name", { exact: true }).fill("Dirk Vogel");
    await paste(page, page.getByLabel("Trustee 1 phone", { exact: true }), "+49 (30) 1234-5678");
    assert.equal(await page.getByLabel("Grantor 1 phone", { exact: true }).inputValue(), "+44 20 7946 0958");
    assert.equal(await page.getByLabel("Trustee 1 phone", { exact: true }).inputValue(), "+49 30 1234 5678");
    await page.getByRole("button", { name: "Next" }).click();
    await page.locator('[data-panel="trust-document"]').waitFor();

    const trust = (await bridge.command("get_trusts")).find((t) => t.name === "Wizard Phone Trust");
    const stored = await entities(bridge, trust.id);
    assert.deepEqual(stored.grantors.map((g) => g.phone), ["+44 20 7946 0958"]);
    assert.deepEqual(stored.trustees.map((t) => t.phone), ["+49 30 1234 5678"]);
    assert.equal(await bridge.command("get_trust_tax_id", { trustId: trust.id }), "12-3456789");
  });
});

test("the caret stays after the edited character, so fixing one digit gives the number meant", async () => {
  const trust = await makeTrust(bridge, { name: "Caret Trust" });
  await withPage(`/trusts/${trust.id}`, async (page) => {
    await tab(page, "Grantors").click();
    await page.getByRole("button", { name: "+ Add grantor" }).click();
    await page.getByLabel("Name *", { exact: true }).fill("Cara Fix");
    await page.getByLabel("Email", { exact: true }).fill("cara@example.com");
    const phone = page.getByLabel("Phone", { exact: true });
    await phone.pressSequentially("5551234567");
    // Backspace after the 1 of "(555) 123-4567", then 9 in its place.
    await placeCaret(phone, 7);
    await page.keyboard.press("Backspace");
    assert.equal(await withCaret(phone), "(555) |234-567");
    await page.keyboard.type("9");
    assert.equal(await withCaret(phone), "(555) 9|23-4567");
    // A digit put back into another country's number, between its own groups.
    await phone.fill("");
    await phone.pressSequentially("+44 20 7946 058");
    await placeCaret(phone, 13);
    await page.keyboard.type("9");
    assert.equal(await withCaret(phone), "+44 20 7946 09|58");
    await form(page).getByRole("button", { name: "Save", exact: true }).click();
    await form(page).waitFor({ state: "detached" });
    assert.deepEqual((await entities(bridge, trust.id)).grantors.map((g) => g.phone), ["+44 20 7946 0958"]);

    // The tax id panel: a digit fixed in the middle of an EIN; a full EIN takes no tenth digit.
    await page.getByRole("button", { name: /Tax ID\s*\d+ items$/ }).click();
    await page.getByRole("button", { name: "Add Tax ID" }).click();
    await page.getByLabel("EIN (XX-XXXXXXX)").check();
    const taxId = page.getByLabel("Tax ID", { exact: true });
    await taxId.pressSequentially("123456789");
    await placeCaret(taxId, 6);
    await page.keyboard.press("Backspace");
    assert.equal(await withCaret(taxId), "12-34|6789");
    await page.keyboard.type("0");
    assert.equal(await withCaret(taxId), "12-340|6789");
    await page.keyboard.type("7");
    assert.equal(await withCaret(taxId), "12-340|6789");
    await page.getByRole("button", { name: "Save", exact: true }).click();
    await page.getByRole("button", { name: "Edit", exact: true }).waitFor();
    assert.equal(await bridge.command("get_trust_tax_id", { trustId: trust.id }), "12-3406789");
  });
});

test("recovery code: pasted with blanks around it keeps all 12 symbols; a fix in the middle stays in place", async () => {
  const locked = await startBridge();
  try {
    await locked.command("set_passphrase", { passphrase: "correct-horse-1" });
    const codes = await locked.command("get_recovery_codes");
    await withPage(
      "/",
      async (page) => {
        await page.locator('[data-screen="lock"]').getByRole("button", { name: "Forgot passphrase?" }).click();
        const field = page.getByLabel("Recovery Code");
        await paste(page, field, `   ${codes[0].toLowerCase()}   `);
        assert.equal(await withCaret(field), `${codes[0]}|`);
        // One symbol deleted in the second group and typed again keeps the caret beside it.
        await placeCaret(field, 6);
        await page.keyboard.press("Backspace");
        const symbols = codes[0].replace(/-/g, "");
        const grouped = (text) => text.match(/.{1,4}/g).join("-");
        assert.equal(await withCaret(field), `${symbols.slice(0, 4)}-|${grouped(symbols.slice(5))}`);
        await page.keyboard.type(codes[0][5].toLowerCase());
        assert.equal(await withCaret(field), `${codes[0].slice(0, 6)}|${codes[0].slice(6)}`);
        await page.getByRole("button", { name: "Verify Code" }).click();
        await page.getByRole("heading", { name: "Create New Passphrase" }).waitFor();
      },
      locked.base,
    );
    assert.equal(await locked.command("verify_recovery_code", { code: codes[0].replace(/-/g, "") }), true);
  } finally {
    await locked.stop();
  }
});
