// Failed loads and a locked back end, as a user meets them, in headless Chromium against
// scripts/bridge with failures injected into the page's transport: a failed load shows the
// command's text and "Retry" (never an empty list, a zero or an add button), an unknown trust
// says so, the detail page's error goes with the next success, what the back end regenerates
// shows, a locked answer brings the lock screen, the first start paints the set-up screen first,
// and the asset links are asked for once per change, a few at a time.

import { test } from "node:test";
import assert from "node:assert/strict";
import { clearFailure, injectFailure, openPage, pageSuite, screenshot, skipLock, startBridge } from "./harness.mjs";
import { addEntity, entities, makeTrust, moveTo, recordCalls } from "./trust-fixture.mjs";

const suite = pageSuite();
const { bridge, withPage } = suite;

const failure = (page) => page.locator("[data-load-failed]");
const tile = (page, title) => page.locator(`button[data-tab="${title}"]`);
const tileCount = async (page, title) => (await tile(page, title).locator("span > span").nth(1).textContent()).trim();

// Both colour schemes of what is on view; the page starts light.
async function shots(page, name) {
  await screenshot(page, `e2e-failures-${name}-light`);
  await page.getByRole("button", { name: "Switch to Dark Mode" }).click();
  await screenshot(page, `e2e-failures-${name}-dark`);
  await page.getByRole("button", { name: "Switch to Light Mode" }).click();
}

test("every list and record whose load fails shows the text and Retry in place of its empty state", async () => {
  const trust = await makeTrust(bridge, { name: "Failing Loads Trust" });
  const grantor = await addEntity(bridge, trust.id, "grantor", "Gail", { email: "gail@example.com", phone: "5551234567" });
  const amendment = await bridge.command("create_amendment", { trustId: trust.id, name: "First Amendment", description: null, effectiveDate: null });
  // route, command, the empty state a failure must not show, the adding it must not offer, what shows once loaded
  const cases = [
    ["/", "get_trusts", "No trusts yet. Create your first trust!", null, "Failing Loads Trust"],
    ["/trusts", "get_trusts", "No trusts yet", "+ New Trust", "Failing Loads Trust"],
    [`/trust/${trust.id}/amendments`, "get_amendments", "No amendments yet. Create your first amendment.", "New Amendment", "First Amendment"],
    [`/trust/${trust.id}/amendments/${amendment.id}`, "get_amendment_detail", "Amendment Clauses (0)", "Add Clause", "First Amendment"],
    [`/trust/${trust.id}/versions/${grantor}`, "get_grantor_versions", "No versions yet.", null, "Version 1"],
    ["/settings", "get_audit_logs", "No audit logs found", null, "create"],
  ];
  for (const [index, [route, command, empty, adding, loaded]] of cases.entries()) {
    await withPage(route, async (page) => {
      const shown = failure(page);
      await shown.waitFor();
      assert.match(await shown.textContent(), /^database is locked\s*Retry$/, route);
      assert.equal(await page.getByText(empty, { exact: true }).count(), 0, `${route} shows no empty state`);
      if (adding) assert.equal(await page.getByRole("button", { name: adding }).or(page.getByRole("link", { name: adding })).count(), 0, route);
      if (route === "/") {
        const counts = await page.locator(".grid p.text-3xl").allTextContents();
        assert.deepEqual(counts, ["—", "—", "—"], "no number without a list");
      }
      await shots(page, `${index + 1}-${command}`);

      // Still failing: Retry asks again and shows the failure again.
      const asked = await recordCalls(page, command);
      await page.getByRole("button", { name: "Retry" }).click();
      await shown.waitFor();
      await clearFailure(page, command);
      await page.getByRole("button", { name: "Retry" }).click();
      await page.getByText(loaded, { exact: route === "/settings" ? false : true }).first().waitFor();
      assert.equal(await shown.count(), 0);
      if (adding) await page.getByRole("button", { name: adding }).or(page.getByRole("link", { name: adding })).waitFor();
      assert.equal(asked.filter((call) => call.command === command).length, 1, "the first Retry failed in the page");
    }, { failures: { [command]: "database is locked" } });
  }
});

test("detail page: failed lists show no counts and no adding; a grantor added after Retry shows", async () => {
  const trust = await makeTrust(bridge, { name: "Failing Lists Trust" });
  await addEntity(bridge, trust.id, "grantor", "Gail", { email: "gail@example.com", phone: "5551234567" });
  await withPage(`/trusts/${trust.id}`, async (page) => {
    await page.getByRole("heading", { name: "Failing Lists Trust", level: 1 }).waitFor();
    for (const title of ["Grantors", "Beneficiaries", "Assets", "Amendments", "Tax ID"]) assert.equal(await tileCount(page, title), "—", title);
    assert.equal(await tileCount(page, "Terms"), "1 items", "the trust itself loaded");
    assert.deepEqual(await page.getByRole("definition").allTextContents(), ["—", "—", "—", "—", "—", "—"]);

    await tile(page, "Grantors").click();
    await failure(page).getByText("disk I/O error").waitFor();
    assert.equal(await page.getByText("No grantors added yet").count(), 0);
    assert.equal(await page.getByRole("button", { name: "+ Add grantor" }).count(), 0);
    await shots(page, "detail-entities");
    await tile(page, "Tax ID").click();
    await failure(page).getByText("no such table: trusts").waitFor();
    assert.equal(await page.getByText("Not set").count(), 0);
    assert.equal(await page.getByRole("button", { name: "Add Tax ID" }).count(), 0);
    await shots(page, "detail-tax-id");

    await clearFailure(page, "get_trust_tax_id");
    await page.getByRole("button", { name: "Retry" }).click();
    await page.getByTestId("tax-id-value").getByText("Not set").waitFor();
    assert.equal(await tileCount(page, "Tax ID"), "0 items");

    await clearFailure(page, "get_entities");
    await tile(page, "Grantors").click();
    await page.getByRole("button", { name: "Retry" }).click();
    await page.getByRole("article", { name: "Gail" }).waitFor();
    assert.equal(await tileCount(page, "Grantors"), "1 items");
    assert.equal(await tileCount(page, "Amendments"), "—", "the count's own load stays failed");

    // A reload after a change that fails shows as a failure, not as the list from before it.
    await page.getByRole("button", { name: "+ Add grantor" }).click();
    await page.getByLabel("Name *", { exact: true }).fill("Gus");
    await page.getByLabel("Email", { exact: true }).fill("gus@example.com");
    await page.getByLabel("Phone", { exact: true }).pressSequentially("5559876543");
    await injectFailure(page, "get_entities", "database is locked");
    await page.getByRole("form").getByRole("button", { name: "Save", exact: true }).click();
    await failure(page).getByText("database is locked").waitFor();
    assert.equal(await page.getByRole("article").count(), 0);
    assert.deepEqual((await entities(bridge, trust.id)).grantors.map((g) => g.name).sort(), ["Gail", "Gus"]);
    await page.getByRole("button", { name: "Retry" }).click();
    await page.getByRole("article", { name: "Gus" }).waitFor();
    assert.equal(await tileCount(page, "Grantors"), "2 items");
  }, { failures: { get_entities: "disk I/O error", get_trust_tax_id: "no such table: trusts", get_amendment_count: "database is locked" } });
});

test("an unknown trust says it was not found and leads back to the list; another failure offers Retry", async () => {
  await withPage("/trusts/00000000-0000-4000-8000-000000000000", async (page) => {
    await page.getByRole("heading", { name: "Trust not found", level: 1 }).waitFor();
    assert.equal(await page.getByText("Loading trust...").count(), 0);
    await shots(page, "trust-not-found");
    await page.getByRole("button", { name: "Back to Trusts" }).click();
    await page.waitForURL((url) => url.pathname === "/trusts");
    await page.getByRole("heading", { name: "All Trusts" }).waitFor();
  });

  const trust = await makeTrust(bridge, { name: "Retried Trust" });
  await withPage("/", async (page) => {
    await injectFailure(page, "get_trust", "database is locked");
    await moveTo(page, `/trusts/${trust.id}`);
    await failure(page).getByText("database is locked").waitFor();
    await shots(page, "trust-failed");
    await page.getByRole("button", { name: "Retry" }).click();
    await page.getByRole("heading", { name: "Retried Trust", level: 1 }).waitFor();
  });
});

test("the detail page's error goes with the next success", async () => {
  const trust = await makeTrust(bridge, { name: "Error Box Trust" });
  await withPage(`/trusts/${trust.id}`, async (page) => {
    await page.waitForFunction(() => document.querySelector('button[data-tab="Grantors"]')?.textContent.endsWith("0 items"));
    await tile(page, "Grantors").click();
    await page.getByRole("button", { name: "+ Add grantor" }).click();
    await page.getByLabel("Name *", { exact: true }).fill("Gus");
    await page.getByLabel("Phone", { exact: true }).pressSequentially("5551234567");
    const save = page.getByRole("form").getByRole("button", { name: "Save", exact: true });
    await save.click();
    const box = page.getByRole("alert").filter({ hasText: "Email is required" });
    await box.waitFor();
    await page.getByLabel("Email", { exact: true }).fill("gus@example.com");
    await save.click();
    // The card shows once the lists are read again; the box goes when the whole save has answered.
    await page.getByRole("article", { name: "Gus" }).waitFor();
    await box.waitFor({ state: "detached" });
    assert.equal((await entities(bridge, trust.id)).grantors[0].email, "gus@example.com");

    // Likewise after a failed delete, once a delete goes through.
    await injectFailure(page, "delete_entity", "database is locked");
    const remove = async () => {
      await page.getByRole("article", { name: "Gus" }).getByRole("button", { name: "Delete" }).click();
      await page.getByRole("alertdialog").getByRole("button", { name: "Confirm" }).click();
    };
    await remove();
    await page.getByRole("alert").filter({ hasText: "database is locked" }).waitFor();
    await remove();
    await page.getByText("No grantors added yet").waitFor();
    await page.waitForFunction(() => document.querySelector('[role="alert"]') === null);
    assert.equal((await entities(bridge, trust.id)).grantors.length, 0);
  });
});

// Waits until the recorded calls hold one of each name, and gives their names in order.
async function until(calls, ...names) {
  for (let i = 0; i < 200 && !names.every((name) => calls.some((call) => call.command === name)); i++) {
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  return calls.map((call) => call.command);
}

test("the terms the back end regenerates after an entity change show at once", async () => {
  const trust = await makeTrust(bridge, { name: "Regenerated Trust" });
  assert.equal((await bridge.command("get_trust", { id: trust.id })).terms ?? "", "");
  await withPage(`/trusts/${trust.id}`, async (page) => {
    await page.getByText("No terms generated yet.", { exact: false }).waitFor();
    assert.equal(await tileCount(page, "Terms"), "0 items");
    await tile(page, "Grantors").click();
    await page.getByRole("button", { name: "+ Add grantor" }).click();
    await page.getByLabel("Name *", { exact: true }).fill("Gail Regen");
    await page.getByLabel("Email", { exact: true }).fill("gail@example.com");
    await page.getByLabel("Phone", { exact: true }).pressSequentially("5551234567");
    const calls = await recordCalls(page, "create_entity", "get_entities", "get_trust");
    await page.getByRole("form").getByRole("button", { name: "Save", exact: true }).click();
    await page.getByRole("article", { name: "Gail Regen" }).waitFor();
    await page.waitForFunction(() => document.querySelector('button[data-tab="Terms"]')?.textContent.endsWith("1 items"));
    assert.deepEqual(await until(calls, "get_trust"), ["create_entity", "get_entities", "get_trust"]);
    const stored = (await bridge.command("get_trust", { id: trust.id })).terms;
    assert.ok(stored.length > 0, "the back end regenerated the terms");
    // The terms tab shows the regenerated text, not the empty one the page opened with.
    await tile(page, "Terms").click();
    await page.locator("h2", { hasText: "Trust Document" }).waitFor();
    assert.equal(await page.getByText("No terms generated yet.", { exact: false }).count(), 0);
  });

  // A restore on the versions page reads the trust and its lists again, so the detail page
  // opens on them, not on what the store held before.
  const [grantor] = (await entities(bridge, trust.id)).grantors;
  await bridge.command("update_entity", { entityType: "grantor", id: grantor.id, trustId: trust.id, data: { ...grantor, name: "Gail Renamed" } });
  await withPage(`/trust/${trust.id}/versions/${grantor.id}`, async (page) => {
    await page.getByRole("button", { name: "Restore" }).last().waitFor();
    const calls = await recordCalls(page, "restore_grantor_version", "get_trust", "get_entities");
    await page.getByRole("button", { name: "Restore" }).last().click();
    await page.getByRole("alertdialog").getByRole("button", { name: "Restore" }).click();
    const names = await until(calls, "restore_grantor_version", "get_trust", "get_entities");
    assert.equal(names[0], "restore_grantor_version");
    assert.deepEqual([...names].sort(), ["get_entities", "get_trust", "restore_grantor_version"]);
    assert.equal((await entities(bridge, trust.id)).grantors[0].name, "Gail Regen");
  });
});

// Every command the page sends from now on, by name, in order.
function sentCommands(page) {
  const names = [];
  page.on("request", (request) => {
    const match = /\/invoke\/([^/?]+)$/.exec(new URL(request.url()).pathname);
    if (match) names.push(decodeURIComponent(match[1]));
  });
  return names;
}

test("the terms panel shows a failed load with Retry, not an empty document, and offers no editing", async () => {
  // No stored terms yet: the panel generates them to show, and that is what fails here.
  const trust = await makeTrust(bridge, { name: "Unreadable Terms Trust" });
  await withPage(`/trusts/${trust.id}`, async (page) => {
    await tile(page, "Terms").click();
    await failure(page).getByText("database disk image is malformed").waitFor();
    assert.equal(await page.getByText("No terms generated yet.", { exact: false }).count(), 0);
    assert.equal(await page.getByRole("button", { name: "Edit Document" }).isDisabled(), true);
    await shots(page, "terms-panel");

    await clearFailure(page, "generate_terms_command");
    await page.getByRole("button", { name: "Retry" }).click();
    await page.locator("[data-terms=view]").waitFor();
    assert.ok((await page.locator("[data-terms=view]").textContent()).trim().length > 0);
    assert.equal(await page.getByRole("button", { name: "Edit Document" }).isDisabled(), false);
    assert.equal((await bridge.command("get_trust", { id: trust.id })).terms ?? "", "", "showing the terms stored nothing");
  }, { failures: { generate_terms_command: "database disk image is malformed" } });
});

test("a locked or locked-out answer brings the lock screen; a lockout's text goes when it ends", async () => {
  const own = await startBridge();
  const passphrase = "correct-horse-1";
  await skipLock(own, passphrase);
  const opened = await openPage(suite.browser, own.base, "/settings", { clock: true });
  const { page } = opened;
  const lockScreen = page.locator('[data-screen="lock"]');
  const unlock = async () => {
    await page.getByLabel("Passphrase", { exact: true }).fill(passphrase);
    await page.getByRole("button", { name: "Unlock" }).click();
    await page.getByRole("navigation", { name: "Main" }).waitFor();
  };
  try {
    // Only the back end's own texts count; the app lock is off, so only they bring the lock screen.
    const cases = [
      ["database is locked", false, null],
      ["Too many failed attempts", false, null],
      ["App must be unlocked to export unencrypted backup", true, null],
      ["Recovery codes can only be renewed while unlocked", true, null],
      ["Too many failed attempts. Try again in 0:07", true, "0:07"],
    ];
    for (const [text, locks, countdown] of cases) {
      await page.getByRole("region", { name: "Audit Log" }).getByRole("button", { name: "Refresh" }).waitFor();
      await injectFailure(page, "get_audit_logs", text);
      await page.getByRole("region", { name: "Audit Log" }).getByRole("button", { name: "Refresh" }).click();
      if (!locks) {
        await failure(page).getByText(text, { exact: true }).waitFor();
        assert.equal(await lockScreen.count(), 0, text);
        continue;
      }
      await lockScreen.waitFor();
      if (countdown) {
        assert.equal(await page.locator("[data-countdown]").textContent(), countdown);
        assert.equal(await page.getByLabel("Passphrase", { exact: true }).isDisabled(), true);
        await page.clock.runFor(8000);
        assert.equal(await page.locator("[data-countdown]").count(), 0);
      }
      await unlock();
    }

    // Three wrong current passphrases in the settings: the third starts the back end's lockout,
    // and the page goes to the lock screen with its countdown at once.
    await page.getByRole("button", { name: "Change Passphrase" }).click();
    for (let attempt = 1; attempt <= 3; attempt++) {
      await page.getByLabel("Current Passphrase").fill(`wrong-horse-${attempt}`);
      await page.getByLabel("New Passphrase", { exact: true }).fill("new-horse-22");
      await page.getByLabel("Confirm New Passphrase").fill("new-horse-22");
      await page.getByRole("button", { name: "Update Passphrase" }).click();
      if (attempt < 3) await page.getByRole("alert").filter({ hasText: "Current passphrase is incorrect" }).waitFor();
    }
    await lockScreen.waitFor();
    assert.match(await page.locator("[data-countdown]").textContent(), /^(5:00|4:59)$/);
    await screenshot(page, "e2e-failures-lockout-from-settings");
    const until = (await own.command("get_lock_state")).lockout_until;
    assert.ok(until > Date.now() / 1000, "the back end is locked out");

    // The lockout runs out on the page's clock; the back end's, on real time, has not: the next
    // try is refused with its time left, and once that countdown has ended too, the red box that
    // said "Try again in ..." is gone with it.
    await page.clock.runFor(301_000);
    assert.equal(await page.locator("[data-countdown]").count(), 0);
    await page.getByLabel("Passphrase", { exact: true }).fill(passphrase);
    await page.getByRole("button", { name: "Unlock" }).click();
    const box = lockScreen.getByRole("alert").filter({ hasText: /^Too many failed attempts\. Try again in \d:\d\d$/ });
    await box.waitFor();
    await page.locator("[data-countdown]").waitFor();
    await page.clock.runFor(301_000);
    assert.equal(await page.locator("[data-countdown]").count(), 0);
    assert.equal(await box.count(), 0);
    assert.equal(await lockScreen.getByRole("alert").count(), 0);
    assert.equal(await page.getByLabel("Passphrase", { exact: true }).isEnabled(), true);
    assert.deepEqual(opened.errors, []);
  } finally {
    await opened.context.close();
    await own.stop();
  }
});

test("the first start paints the set-up screen before anything of the pages, and sends no get_trusts", async () => {
  const own = await startBridge();
  // Every screen the page shows, from the first script on: a screen's marker, or "pages" for the
  // sidebar of the routed screens; and every command it sends.
  const watch = () => {
    window.__seen = [];
    new MutationObserver(() => {
      const marked = document.querySelector("[data-screen]")?.getAttribute("data-screen");
      const screen = document.querySelector('nav[aria-label="Main"]') ? "pages" : marked;
      if (screen && window.__seen.at(-1) !== screen) window.__seen.push(screen);
    }).observe(document, { childList: true, subtree: true, attributes: true });
  };
  let sent;
  const opened = await openPage(suite.browser, own.base, "/", { initScript: watch, onPage: (page) => (sent = sentCommands(page)) });
  const { page } = opened;
  try {
    await page.locator('[data-screen="setup"]').waitFor();
    await page.waitForTimeout(300);
    assert.deepEqual(await page.evaluate(() => window.__seen), ["loading", "setup"]);
    assert.deepEqual(sent, ["get_lock_state", "get_app_lock_enabled", "get_inactivity_timeout"]);
    assert.deepEqual(opened.errors, []);
  } finally {
    await opened.context.close();
    await own.stop();
  }
});

test("asset links: asked for once per change, at most 8 at a time, and a replaced run stops", async () => {
  const ASSETS = 24;
  const trust = await makeTrust(bridge, { name: "Linked Assets Trust" });
  const ann = await addEntity(bridge, trust.id, "beneficiary", "Ann", { email: "ann@example.com", phone: "5551234567" });
  const bo = await addEntity(bridge, trust.id, "beneficiary", "Bo", { email: "bo@example.com", phone: "5557654321" });
  const assetIds = [];
  for (let i = 1; i <= ASSETS; i++) {
    const id = await addEntity(bridge, trust.id, "asset", `Asset ${String(i).padStart(2, "0")}`, { type: "other", value: i * 100 });
    await bridge.command("set_asset_beneficiaries", { assetId: id, beneficiaryIds: i % 2 ? [ann] : [ann, bo] });
    assetIds.push(id);
  }
  await withPage("/", async (page) => {
    // Each lookup is held a little, so that the calls of one run overlap as they would with a
    // busy back end.
    let inFlight = 0;
    let most = 0;
    const asked = [];
    let delay = 40;
    await page.route("**/invoke/get_asset_beneficiaries", async (route) => {
      asked.push(JSON.parse(route.request().postData()).assetId);
      most = Math.max(most, ++inFlight);
      await new Promise((resolve) => setTimeout(resolve, delay));
      inFlight -= 1;
      await route.continue().catch(() => {});
    });
    const settled = async () => {
      let seen = -1;
      while (seen !== asked.length || inFlight > 0) {
        seen = asked.length;
        await new Promise((resolve) => setTimeout(resolve, delay * 4));
      }
    };
    const allocated = () => page.getByText(/^Allocated to: /).allTextContents();

    await moveTo(page, `/trusts/${trust.id}`);
    await page.waitForFunction((count) => document.querySelector('button[data-tab="Assets"]')?.textContent.endsWith(`${count} items`), ASSETS);
    await tile(page, "Assets").click();
    await page.waitForFunction((count) => document.querySelectorAll("article").length === count, ASSETS);
    await settled();
    assert.equal((await allocated()).length, ASSETS);
    assert.deepEqual([...asked].sort(), [...assetIds].sort(), "each asset once");
    assert.ok(most > 1 && most <= 8, `at most 8 at once, and more than one: ${most}`);

    // An edit that saves: one lookup for the form, then one run, not two.
    asked.length = 0;
    most = 0;
    await page.getByRole("article", { name: "Asset 01" }).getByRole("button", { name: "Edit" }).click();
    await page.getByLabel("Value ($)", { exact: true }).fill("7");
    await page.getByRole("form").getByRole("button", { name: "Update", exact: true }).click();
    await page.getByRole("form").waitFor({ state: "detached" });
    await settled();
    assert.equal(asked.length, 1 + ASSETS, `calls after one save: ${asked.length}`);
    assert.equal((await allocated()).length, ASSETS);

    // A run replaced by a newer one sends nothing more: a delete starts a run, a second delete
    // while its first lookups are out replaces it.
    asked.length = 0;
    delay = 300;
    const remove = async (name) => {
      await page.getByRole("article", { name }).getByRole("button", { name: "Delete" }).click();
      await page.getByRole("alertdialog").getByRole("button", { name: "Confirm" }).click();
    };
    const firstLookup = page.waitForRequest("**/invoke/get_asset_beneficiaries");
    await remove("Asset 24");
    await firstLookup;
    await remove("Asset 23");
    await page.waitForFunction((count) => document.querySelectorAll("article").length === count, ASSETS - 2);
    await settled();
    // Without the stop: 23 + 22 lookups. With it: the first run's lookups already out, then 22.
    assert.ok(asked.length <= 16 + ASSETS - 2, `the replaced run stopped: ${asked.length} calls`);
    const shown = await allocated();
    assert.equal(shown.length, ASSETS - 2);
    // The names are the newest run's: the links of the assets left, in whatever order they come.
    const sorted = shown.map((text) => text.replace("Allocated to: ", "").split(", ").sort().join(", "));
    assert.equal(sorted.filter((names) => names === "Ann, Bo").length, (ASSETS - 2) / 2);
    assert.equal(sorted.filter((names) => names === "Ann").length, (ASSETS - 2) / 2);
  });
});
