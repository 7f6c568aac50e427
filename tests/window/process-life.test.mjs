// The process's life in the real window: one process per data folder (a second start in the same
// session leaves the one window and ends, one from another session or through scripts/bridge is
// refused with the folder's name); a web process that is killed leaves the back end locked and
// the page back at the lock screen (at the dashboard with the app lock off), saying so; and
// SIGTERM, SIGINT and SIGHUP right after typing end the process as a close does, the text stored.

import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import {
  applicationLines, clickText, commands, eventually, executable, freshEnv, outputDir, start, startDriven, stopRuns,
  tempRoot, typeAtEnd, withTimeout, WebDriver, xdotool,
} from "./harness.mjs";

const PASSPHRASE = "correct-horse-1";
const DOCUMENT = '[role="textbox"][aria-label="Trust document text"]';
const NOTICE = '[data-notice="reloaded"]';
const LOST = /Closing without|pending saves failed/;
const sourceDir = process.env.KELDRAVINE_SOURCE_DIR;

const sql = (database, query) => execFileSync("sqlite3", ["-readonly", database, query], { encoding: "utf8" }).trim();

function visibleWindows() {
  try {
    return xdotool("search", "--onlyvisible", "--name", "^Keldravine$").split("\n").filter(Boolean);
  } catch {
    return [];
  }
}

// The pid of the start's WebKitWebProcess (its name is cut to 15 characters in /proc).
function webProcessOf(pid) {
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const [, name, rest] = /^\d+ \((.*)\) (.*)$/s.exec(fs.readFileSync(`/proc/${entry}/stat`, "utf8"));
      if (name.startsWith("WebKitWebProces") && Number(rest.split(" ")[1]) === pid) return Number(entry);
    } catch {
      // gone meanwhile
    }
  }
  return null;
}

// Kills the page's web process as an out-of-memory kill would, and attaches a new WebDriver
// session to the page that the window has loaded again.
async function killPage(run) {
  const before = webProcessOf(run.app.child.pid);
  assert.ok(before, "the web process runs");
  process.kill(before, "SIGKILL");
  await run.driver.close();
  await eventually("a new web process", () => {
    const now = webProcessOf(run.app.child.pid);
    return now !== null && now !== before;
  });
  run.driver = await WebDriver.attach(run.inspectorPort);
}

async function openDocumentEditor(driver, trustId) {
  await driver.run(
    `history.pushState(null, "", "/trusts/" + arguments[0]); dispatchEvent(new PopStateEvent("popstate")); done(null);`,
    trustId,
  );
  await driver.click('button[data-tab="Terms"]');
  await clickText(driver, "button", "Edit Document");
  await driver.waitFor(DOCUMENT);
}

// Types, then sends the signal at once: well inside the 3 s the editor waits before it saves.
async function typeThenSignal(run, signal, typed) {
  const before = await typeAtEnd(run, DOCUMENT, typed);
  run.app.child.kill(signal);
  const exit = await withTimeout(run.app.exited, 20000, `the process to end after ${signal}`);
  await run.driver.close();
  assert.equal(before, "nothing saved", "the save timer had not fired before the signal");
  assert.deepEqual(exit, { code: 0, signal: null }, run.app.stderr);
  assert.deepEqual(applicationLines(run.app.stderr).filter((line) => LOST.test(line)), [], run.app.stderr);
}

test("one process per data folder, a killed page comes back locked, and signals keep what was typed", async () => {
  const root = tempRoot();
  const env = freshEnv(root);
  const folder = path.join(env.XDG_DATA_HOME, "com.keldravine.desktop");
  const database = path.join(folder, "keldravine.db");
  const refusal = `Keldravine is already running with this data folder: "${folder}"`;
  const runs = [];
  try {
    const first = await startDriven({ ...env, KELDRAVINE_LOG: "keldravine_lib=info" });
    runs.push(first);
    await first.driver.waitFor('[data-screen="setup"]');
    await commands(first.driver, [
      ["set_passphrase", { passphrase: PASSPHRASE }],
      ["unlock_app", { passphrase: PASSPHRASE }],
    ]);
    const [trust] = await commands(first.driver, [["create_trust", { name: "Signal Trust", trustType: "living", state: "CA" }]]);
    const [stored] = await commands(first.driver, [["generate_terms_command", { trustId: trust.id }]]);
    await commands(first.driver, [["update_trust_terms", { trustId: trust.id, terms: stored }]]);
    await first.driver.run(`location.reload(); done(null);`);
    await first.driver.type("#lock-passphrase", `${PASSPHRASE}\uE007`);
    await first.driver.waitFor('nav[aria-label="Main"]');

    // ----- a second start: in this session it hands over to the running window and ends -----
    const same = start([], env, { command: executable });
    runs.push({ app: same });
    assert.deepEqual(await withTimeout(same.exited, 20000, "the second start to end"), { code: 0, signal: null });
    assert.deepEqual(applicationLines(same.stderr), [], same.stderr);
    await eventually("the running window to hear of the second start", () =>
      first.app.stderr.includes("Another start on this data folder: the window comes to the front"),
    );
    assert.equal(visibleWindows().length, 1, "one window");

    // ...from another D-Bus session, and through scripts/bridge, it is refused.
    const other = start([executable], env, { command: "dbus-run-session" });
    runs.push({ app: other });
    assert.deepEqual(await withTimeout(other.exited, 20000, "the start in another session to end"), { code: 1, signal: null });
    assert.ok(other.stderr.split("\n").includes(refusal), other.stderr);
    assert.match(other.stderr, /error keldravine_lib\] Keldravine is already running with this data folder/);
    assert.equal(visibleWindows().length, 1, "still one window");
    const bridge = start(["--data-dir", folder, "--port", "0"], { ...env, KELDRAVINE_BUILD_DIR: process.env.KELDRAVINE_BUILD_DIR }, { command: path.join(sourceDir, "scripts", "bridge") });
    runs.push({ app: bridge });
    assert.deepEqual(await withTimeout(bridge.exited, 20000, "the bridge to end"), { code: 1, signal: null });
    assert.ok(bridge.stderr.split("\n").includes(refusal), bridge.stderr);

    // ----- the web process killed while unlocked: the lock screen, saying why -----
    await openDocumentEditor(first.driver, trust.id);
    await killPage(first);
    await first.driver.waitFor(`[data-screen="lock"] ${NOTICE}`);
    assert.match(await first.driver.text(NOTICE), /The page stopped unexpectedly and was reloaded\.\s*Changes typed in the last few seconds may be missing\./);
    assert.deepEqual(await commands(first.driver, [["check_lock_status", {}]]), [true]);
    await first.driver.screenshot(path.join(outputDir, "window-page-reloaded-lock.png"));
    assert.deepEqual(
      applicationLines(first.app.stderr).filter((line) => /web process/.test(line)).map((line) => line.replace(/^\[[^ ]+ /, "")),
      ["error keldravine_lib] The page's web process ended (crashed): the application is locked and the page reloaded"],
    );
    // Unlocked again, the notice has been seen: the dashboard does not repeat it.
    await first.driver.type("#lock-passphrase", `${PASSPHRASE}\uE007`);
    await first.driver.waitFor('nav[aria-label="Main"]');
    assert.equal(await first.driver.find(NOTICE), null);

    // ...and with the app lock off the page comes back at the dashboard, saying the same.
    await commands(first.driver, [["set_app_lock_enabled", { enabled: false }]]);
    await killPage(first);
    await first.driver.waitFor(`nav[aria-label="Main"]`);
    await first.driver.waitFor(NOTICE);
    assert.equal(await first.driver.find('[data-screen="lock"]'), null);
    await first.driver.screenshot(path.join(outputDir, "window-page-reloaded-dashboard.png"));
    await first.driver.click('button[aria-label="Switch to Dark Mode"]');
    await first.driver.screenshot(path.join(outputDir, "window-page-reloaded-dashboard-dark.png"));
    assert.ok(!(await first.driver.run(`done(location.search.includes("reloaded"))`)), "the mark leaves the address");

    // ----- SIGTERM, SIGINT and SIGHUP right after typing: the text is stored -----
    await openDocumentEditor(first.driver, trust.id);
    await typeThenSignal(first, "SIGTERM", "Typed before SIGTERM");
    assert.match(sql(database, `SELECT terms FROM trusts WHERE id = '${trust.id}'`), /Typed before SIGTERM$/);
    for (const signal of ["SIGINT", "SIGHUP"]) {
      const run = await startDriven(env);
      runs.push(run);
      await run.driver.waitFor('nav[aria-label="Main"]');
      await openDocumentEditor(run.driver, trust.id);
      await typeThenSignal(run, signal, `Typed before ${signal}`);
      assert.match(sql(database, `SELECT terms FROM trusts WHERE id = '${trust.id}'`), new RegExp(`Typed before ${signal}$`));
    }
    assert.match(sql(database, `SELECT terms FROM trusts WHERE id = '${trust.id}'`), /Typed before SIGTERM\s*Typed before SIGINT\s*Typed before SIGHUP$/);
    assert.equal(sql(database, "PRAGMA integrity_check"), "ok");
  } finally {
    await stopRuns(runs);
  }
  fs.rmSync(root, { recursive: true, force: true });
});
