// The real executable in a real window under Xvfb (this file runs inside xvfb-run): start-up,
// the page's round trip through the window's bridge, closing, and the start-up failures.
// The page is driven through WebKitWebDriver attached to the running window (the automation
// switch exists only in test builds).

import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import {
  applicationLines, answerDialog, baseEnv, closeAndWait, eventually, executable, installLinkHandler, outputDir,
  sleep, start, startDriven, tempRoot, withTimeout, xdotool,
} from "./harness.mjs";

test("the window opens and its page reaches the commands, links and dialogs; closing it exits 0", async () => {
  const root = tempRoot();
  const dataHome = path.join(root, "fresh", "data");
  const handler = installLinkHandler(root);
  const env = baseEnv({
    XDG_DATA_HOME: dataHome,
    HOME: path.join(root, "home"),
    KELDRAVINE_LOG: "keldravine_lib=info",
    ...handler.env,
  });
  const { app, window, driver } = await startDriven(env);
  try {
    const geometry = xdotool("getwindowgeometry", window);
    assert.match(geometry, /Geometry: 1200x800/);
    const hints = execFileSync("xprop", ["-id", window, "WM_NORMAL_HINTS", "_NET_WM_ICON"], { encoding: "utf8" });
    assert.match(hints, /minimum size: 800 by 600/);
    assert.doesNotMatch(hints, /maximum size/);
    assert.match(hints, /Icon \(32 x 32\)/);

    // A fresh data folder has no passphrase: the page starts at the set-up screen.
    await driver.waitFor('[data-screen="setup"]');
    assert.equal(await driver.session("GET", "/url"), "keldravine://localhost/");
    assert.equal(await driver.session("GET", "/title"), "Keldravine");

    // The bridge itself: a wrong name, an operation outside the grant, and the page's policy.
    const answers = await driver.run(`
      const post = (message) => window.webkit.messageHandlers.keldravine.postMessage(JSON.stringify(message));
      Promise.all([
        post({ kind: "invoke", command: "ping", args: {} }),
        post({ kind: "invoke", command: "Ping", args: {} }),
        post({ kind: "spawn", program: "/bin/sh" }),
        new Promise((resolve) => { try { eval("1"); resolve("eval ran"); } catch (error) { resolve(error.name); } }),
      ]).then(done, (error) => done("failed: " + error));`);
    assert.deepEqual(answers, [
      '{"ok":"pong"}',
      '{"error":"Command Ping not found"}',
      '{"error":"operation `spawn` is not allowed"}',
      "EvalError",
    ]);

    // Leaving the application's page is refused; the window keeps showing it.
    await driver.run(`location.href = "https://example.com/"; setTimeout(() => done(null), 500);`);
    assert.equal(await driver.session("GET", "/url"), "keldravine://localhost/");

    await driver.run(`localStorage.setItem("keldravine-probe", "kept"); done(null);`);

    // Links meant for a new window go to the desktop's default handler (a probe installed for
    // this test); a link into the same window goes nowhere.
    await driver.run(`
      document.body.insertAdjacentHTML("afterbegin",
        '<a id="web" href="https://example.com/about" target="_blank">web</a> ' +
        '<a id="mail" href="mailto:someone@example.com" target="_blank">mail</a> ' +
        '<a id="script" href="javascript:void(0)" target="_blank">script</a> ' +
        '<a id="same" href="https://example.com/same">same</a>');
      done(null);`);
    for (const id of ["same", "script", "web", "mail"]) {
      const [found] = await driver.session("POST", "/elements", { using: "css selector", value: `#${id}` });
      await driver.session("POST", `/element/${Object.values(found)[0]}/click`, {});
    }
    const opened = await eventually("the links at the default handler", () => {
      const lines = fs.existsSync(handler.log) ? fs.readFileSync(handler.log, "utf8").trim().split("\n") : [];
      return lines.length >= 2 ? lines : null;
    });
    await sleep(500);
    assert.deepEqual(fs.readFileSync(handler.log, "utf8").trim().split("\n").sort(), [
      "https://example.com/about",
      "mailto:someone@example.com",
    ]);
    assert.equal(opened.length, 2);
    assert.equal(await driver.session("GET", "/url"), "keldravine://localhost/");
    assert.deepEqual(xdotool("search", "--onlyvisible", "--name", "^Keldravine$").split("\n"), [window]);

    // The native dialogs: a save that the user accepts gives the path, an open that the user
    // cancels gives null.
    const exportDir = path.join(root, "exports");
    fs.mkdirSync(exportDir);
    const saved = await answerDialog(driver, "Export terms", "Return", {
      kind: "save",
      options: { title: "Export terms", defaultPath: path.join(exportDir, "terms.pdf"), filters: [{ name: "PDF", extensions: ["pdf"] }] },
    });
    assert.equal(saved, JSON.stringify({ ok: path.join(exportDir, "terms.pdf") }));
    const cancelled = await answerDialog(driver, "Import backup", "Escape", {
      kind: "open",
      options: { title: "Import backup", multiple: false, filters: [{ name: "JSON", extensions: ["json"] }] },
    });
    assert.equal(cancelled, JSON.stringify({ ok: null }));

    fs.mkdirSync(outputDir, { recursive: true });
    const shot = path.join(outputDir, "window.png");
    execFileSync("import", ["-window", "root", shot]);
    assert.ok(fs.statSync(shot).size > 0);
  } finally {
    await driver.close();
  }
  const exit = await closeAndWait(app, window);
  assert.deepEqual(exit, { code: 0, signal: null });

  const dataDir = path.join(dataHome, "com.keldravine.desktop");
  const database = path.join(dataDir, "keldravine.db");
  assert.ok(fs.statSync(database).isFile());
  assert.equal(fs.statSync(dataDir).mode & 0o777, 0o700);
  assert.deepEqual(
    applicationLines(app.stderr).map((line) => line.replace(/^\[[^ ]+ /, "")),
    [
      "info keldravine_lib] Keldravine starting...",
      `info keldravine_lib] Database path: "${database}"`,
      "info keldravine_lib] Keldravine initialized successfully",
    ],
  );

  // A second start finds the directory, the database and the page's local storage; with the
  // filter unset the application writes nothing.
  const again = await startDriven({ ...env, KELDRAVINE_LOG: undefined });
  try {
    await again.driver.waitFor('[data-screen="setup"]');
    const kept = await again.driver.run(`done(localStorage.getItem("keldravine-probe"));`);
    assert.equal(kept, "kept");
  } finally {
    await again.driver.close();
  }
  assert.deepEqual(await closeAndWait(again.app, again.window), { code: 0, signal: null });
  assert.deepEqual(applicationLines(again.app.stderr), []);
  fs.rmSync(root, { recursive: true, force: true });
});

test("start-up failures write their lines and exit 101", async (t) => {
  const root = tempRoot();
  // A plain file where the application's directory belongs.
  fs.mkdirSync(path.join(root, "file-in-place"));
  fs.writeFileSync(path.join(root, "file-in-place", "com.keldravine.desktop"), "not a directory");
  // A read-only directory without keldravine.db (the start runs as an unprivileged user).
  fs.mkdirSync(path.join(root, "read-only", "com.keldravine.desktop"), { recursive: true });
  fs.chmodSync(path.join(root, "read-only"), 0o755);
  fs.chmodSync(path.join(root, "read-only", "com.keldravine.desktop"), 0o555);
  // A database file that is not a database.
  fs.mkdirSync(path.join(root, "garbage", "com.keldravine.desktop"), { recursive: true });
  fs.writeFileSync(path.join(root, "garbage", "com.keldravine.desktop", "keldravine.db"), "x".repeat(4096));

  // The unprivileged user needs the executable and the display's cookie where it can read them.
  const copy = path.join(root, "keldravine");
  fs.copyFileSync(executable, copy);
  fs.chmodSync(copy, 0o755);
  const extra = {};
  if (process.env.XAUTHORITY) {
    extra.XAUTHORITY = path.join(root, "Xauthority");
    fs.copyFileSync(process.env.XAUTHORITY, extra.XAUTHORITY);
    fs.chmodSync(extra.XAUTHORITY, 0o644);
  }
  const unprivileged = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"];

  const cases = [
    {
      name: "a plain file in place of the directory",
      env: { XDG_DATA_HOME: path.join(root, "file-in-place"), HOME: root },
      error: "Failed to create app data dir: File exists (os error 17)",
      record: "Failed to create app data dir: File exists (os error 17)",
    },
    {
      name: "no usable XDG_DATA_HOME and no HOME",
      env: { XDG_DATA_HOME: "relative/data", HOME: undefined },
      error: "Failed to get app data dir: unknown path",
      record: "Failed to get app data dir: unknown path",
    },
    {
      name: "an empty HOME",
      env: { HOME: "" },
      error: "Failed to get app data dir: unknown path",
      record: "Failed to get app data dir: unknown path",
    },
    {
      name: "a read-only directory",
      env: { XDG_DATA_HOME: path.join(root, "read-only"), HOME: root, ...extra },
      asUser: unprivileged,
      command: copy,
      error: /^Database initialization failed: .+/,
      record: /^Failed to initialize database: .+/,
    },
    {
      name: "a file that is not a database",
      env: { XDG_DATA_HOME: path.join(root, "garbage"), HOME: root },
      error: /^Database initialization failed: .+/,
      record: /^Failed to initialize database: .+/,
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const run = start([], baseEnv(c.env), { command: c.command, asUser: c.asUser });
      const exit = await withTimeout(run.exited, 30000, "the failed start to exit");
      assert.deepEqual(exit, { code: 101, signal: null }, run.stderr);
      const lines = applicationLines(run.stderr);
      assert.equal(lines.length, 3, run.stderr);
      const [record, plain, fatal] = lines;
      const recordText = record.replace(/^\[[^\]]* error keldravine_lib\] /, "");
      assert.notEqual(recordText, record, `an error record: ${record}`);
      if (typeof c.error === "string") {
        assert.equal(recordText, c.record);
        assert.equal(plain, c.error);
      } else {
        assert.match(recordText, c.record);
        assert.match(plain, c.error);
        assert.equal(recordText.replace(/^Failed to initialize database: /, ""), plain.replace(/^Database initialization failed: /, ""));
      }
      assert.equal(fatal, `keldravine: fatal: Failed to set up app: error in the set-up hook: ${plain}`);
    });
  }
  await t.test("no display to open the window on", async () => {
    const run = start([], baseEnv({ DISPLAY: undefined, XDG_DATA_HOME: path.join(root, "no-display") }));
    assert.deepEqual(await withTimeout(run.exited, 30000, "the failed start to exit"), { code: 101, signal: null });
    assert.deepEqual(applicationLines(run.stderr), ["keldravine: fatal: running the application failed: cannot open display: "]);
    assert.equal(fs.existsSync(path.join(root, "no-display")), false);
  });
  // The read-only directory is left as it was found: no database file appeared in it.
  assert.deepEqual(fs.readdirSync(path.join(root, "read-only", "com.keldravine.desktop")), []);
  fs.rmSync(root, { recursive: true, force: true });
});

test("the executable that users run refuses the automation switch", async () => {
  const root = tempRoot();
  const run = start(["--automation"], baseEnv({ XDG_DATA_HOME: path.join(root, "data"), HOME: root }));
  assert.deepEqual(await withTimeout(run.exited, 30000, "the refused start to exit"), { code: 101, signal: null });
  assert.match(run.stderr, /unknown argument --automation/);
  fs.rmSync(root, { recursive: true, force: true });
});
