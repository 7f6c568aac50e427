// What the window tests share: starting the real executable under Xvfb (these files run inside
// xvfb-run), finding its window, driving its page through WebKitWebDriver, answering the native
// dialogs with xdotool, and closing it.
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";

export const executable = process.env.KELDRAVINE_EXECUTABLE;
// The same window with the automation switch compiled in: only test builds have it.
export const automatedExecutable = process.env.KELDRAVINE_AUTOMATED_EXECUTABLE;
export const closeWindow = process.env.KELDRAVINE_CLOSE_WINDOW;
export const outputDir = process.env.KELDRAVINE_TEST_OUTPUT ?? os.tmpdir();
assert.ok(executable && automatedExecutable && closeWindow, "KELDRAVINE_EXECUTABLE, KELDRAVINE_AUTOMATED_EXECUTABLE and KELDRAVINE_CLOSE_WINDOW must be set");
assert.ok(process.env.DISPLAY, "run under xvfb-run");

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function eventually(what, probe, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (error) {
      last = error;
    }
    await sleep(200);
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ""}`);
}

// Clicks the first enabled element of the selector whose text is exactly `text`, once it shows.
export async function clickText(driver, selector, text) {
  const result = await eventually(`"${text}"`, () =>
    driver.run(
      `const found = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1] && !e.disabled);
       if (found) { found.click(); done("clicked"); } else done(null);`,
      selector,
      text,
    ),
  );
  assert.equal(result, "clicked");
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export function tempRoot() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "keldravine-window-"));
  fs.chmodSync(root, 0o755);
  return root;
}

// The environment of a start: only what the application reads, plus what X and WebKit need.
export function baseEnv(extra) {
  // Xvfb offers only Mesa's software GL, in which WebKit's GPU painting threads now and then
  // crash the web process (a segfault in swrast_dri.so), which ends the WebDriver session
  // ("invalid session id"); WebKit paints on the CPU here.
  const env = { PATH: process.env.PATH, DISPLAY: process.env.DISPLAY, NO_AT_BRIDGE: "1", WEBKIT_SKIA_ENABLE_CPU_RENDERING: "1" };
  if (process.env.XAUTHORITY) env.XAUTHORITY = process.env.XAUTHORITY;
  // GtkApplication asks the desktop portal (for its inhibit calls), which starts the document
  // portal; that mounts itself under the runtime folder, or under HOME when there is none (a start
  // without the test's session bus, on a bus of the display's own) where the test's clean-up
  // cannot remove it. A desktop session always has the folder; the test's session gives its own.
  if (process.env.XDG_RUNTIME_DIR) env.XDG_RUNTIME_DIR = process.env.XDG_RUNTIME_DIR;
  for (const [key, value] of Object.entries(extra)) {
    if (value === undefined) delete env[key];
    else env[key] = value;
  }
  return env;
}

// A first start's environment: its own empty data and home folders under `root`, in the test's
// private session bus (whose secret service keeps the key).
export function freshEnv(root) {
  const env = baseEnv({
    XDG_DATA_HOME: path.join(root, "data"),
    HOME: path.join(root, "home"),
    DBUS_SESSION_BUS_ADDRESS: process.env.DBUS_SESSION_BUS_ADDRESS,
  });
  fs.mkdirSync(env.HOME, { recursive: true });
  return env;
}

// `asUser` is a command line that runs the executable under another user.
export function start(args, env, { command = executable, asUser = [] } = {}) {
  const [program, ...rest] = [...asUser, command, ...args];
  const child = spawn(program, rest, { env, stdio: ["ignore", "pipe", "pipe"] });
  const run = { child, stdout: "", stderr: "" };
  child.stdout.on("data", (chunk) => (run.stdout += chunk));
  child.stderr.on("data", (chunk) => (run.stderr += chunk));
  run.exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  return run;
}

export async function withTimeout(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => (timer = setTimeout(() => reject(new Error(`timed out: ${what}`)), ms)));
  try {
    return await Promise.race([promise, timeout]);
  } finally {
    clearTimeout(timer);
  }
}

// The application's own lines: log records, plain failure lines and the fatal report. WebKit and
// GTK may write warnings of their own, which are not the application's.
export function applicationLines(stderr) {
  return stderr
    .split("\n")
    .filter((line) => /keldravine_lib\]|^keldravine: fatal|^Failed to |^Database initialization failed/.test(line));
}

// Bounded, so that a window that never takes the focus fails the test instead of hanging it.
export function xdotool(...args) {
  return execFileSync("xdotool", args, { encoding: "utf8", timeout: 20000 }).trim();
}

// The application's top-level window: mapped and titled Keldravine.
export async function findWindow() {
  return eventually("the window", () => {
    const ids = xdotool("search", "--onlyvisible", "--name", "^Keldravine$").split("\n").filter(Boolean);
    return ids.length === 1 ? ids[0] : null;
  });
}

export class WebDriver {
  static async attach(inspectorPort) {
    const port = await freePort();
    const driver = spawn("WebKitWebDriver", [`--port=${port}`, `--target=127.0.0.1:${inspectorPort}`], {
      stdio: ["ignore", "ignore", "pipe"],
    });
    const session = new WebDriver(`http://127.0.0.1:${port}`, driver);
    // Kept for a failure's report: the driver says there why it dropped a session.
    driver.stderr.on("data", (chunk) => (session.stderr += chunk));
    try {
      await eventually("WebKitWebDriver", async () => (await session.request("GET", "/status")).ready);
      const created = await session.request("POST", "/session", { capabilities: { alwaysMatch: {} } });
      session.id = created.sessionId;
    } catch (error) {
      driver.kill();
      throw error;
    }
    return session;
  }

  constructor(base, process) {
    this.base = base;
    this.process = process;
    this.stderr = "";
  }

  async request(method, route, body) {
    const response = await fetch(this.base + route, {
      method,
      headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`${method} ${route}: ${JSON.stringify(answer.value)}`);
    return answer.value;
  }

  session(method, route, body) {
    return this.request(method, `/session/${this.id}${route}`, body);
  }

  // Runs an async function body in the page; `done` is its completion callback.
  run(body, ...args) {
    return this.session("POST", "/execute/async", { script: `const done = arguments[arguments.length - 1];\n${body}`, args });
  }

  async text(selector) {
    const found = await this.session("POST", "/elements", { using: "css selector", value: selector });
    if (found.length === 0) return null;
    const element = Object.values(found[0])[0];
    return this.session("GET", `/element/${element}/text`);
  }

  async find(selector) {
    const found = await this.session("POST", "/elements", { using: "css selector", value: selector });
    return found.length === 0 ? null : Object.values(found[0])[0];
  }

  // Waits until an element matching the selector is in the page, and gives its reference.
  waitFor(selector, timeoutMs = 30000) {
    return eventually(`the element ${selector}`, () => this.find(selector), timeoutMs);
  }

  async click(selector) {
    await this.session("POST", `/element/${await this.waitFor(selector)}/click`, {});
  }

  // Types into the element as the keyboard would; "\uE007" is Enter.
  async type(selector, text) {
    await this.session("POST", `/element/${await this.waitFor(selector)}/value`, { text });
  }

  // The page as the web view paints it, as a PNG file.
  async screenshot(file) {
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, Buffer.from(await this.session("GET", "/screenshot"), "base64"));
  }

  // Bounded: a session whose page is stuck behind a native dialog may never answer.
  async close() {
    try {
      await withTimeout(this.session("DELETE", ""), 15000, "closing the WebDriver session");
    } catch {
      // The driver goes below either way.
    } finally {
      this.process.kill();
    }
  }

  // The window's size as the page sees it. WebKitWebDriver sets the size itself where it can;
  // otherwise xdotool does, which under Xvfb (no window manager) changes it at once.
  async resize(window, width, height) {
    const fits = async () =>
      (await this.run(`done([innerWidth, innerHeight])`)).join("x") === `${width}x${height}`;
    try {
      await this.session("POST", "/window/rect", { width, height });
    } catch {
      // Not supported on this build: xdotool below.
    }
    if (!(await fits())) xdotool("windowsize", window, String(width), String(height));
    await eventually(`the page at ${width}x${height}`, fits, 20000);
  }
}

// Starts the window with automation on and a WebDriver session attached to its page.
export async function startDriven(env) {
  const inspectorPort = await freePort();
  const app = start(["--automation"], { ...env, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}` }, { command: automatedExecutable });
  try {
    const window = await findWindow();
    const driver = await WebDriver.attach(inspectorPort);
    return { app, window, driver, inspectorPort };
  } catch (error) {
    // A start that never showed its window or its page is not left running.
    await stopApp(app);
    throw error;
  }
}

// Types at the end of an editor with real key events into the window and waits in the page until
// the editor shows the typed text; answers what the page's save status said then ("nothing
// saved" before the editor's save timer has fired).
export async function typeAtEnd({ window, driver }, selector, typed) {
  const rect = await driver.run(`const r = document.querySelector(arguments[0]).getBoundingClientRect(); done([r.x + 40, r.y + 10]);`, selector);
  xdotool("mousemove", "--window", window, String(Math.round(rect[0])), String(Math.round(rect[1])));
  xdotool("click", "1");
  await driver.run(
    `const editor = document.querySelector(arguments[0]);
     editor.focus();
     getSelection().selectAllChildren(editor);
     getSelection().collapseToEnd();
     done(null);`,
    selector,
  );
  xdotool("windowfocus", "--sync", window);
  xdotool("type", "--delay", "20", typed);
  return driver.run(
    `const editor = document.querySelector(arguments[0]);
     const shown = () => editor.innerText.replace(/\\s+$/, "").endsWith(arguments[1]);
     const wait = () => (shown() ? done(document.querySelector("[data-autosave], [data-sync]")?.textContent ?? "nothing saved") : setTimeout(wait, 5));
     wait();`,
    selector,
    typed,
  );
}

// Calls commands from inside the page, as the page itself would; answers their replies and fails on
// the first that is not a success.
export async function commands(driver, calls) {
  const replies = await driver.run(
    `const call = ([command, args]) => window.webkit.messageHandlers.keldravine
       .postMessage(JSON.stringify({ kind: "invoke", command, args }));
     (async () => { const out = []; for (const c of arguments[0]) out.push(JSON.parse(await call(c))); return out; })()
       .then(done, (error) => done("failed: " + error));`,
    calls,
  );
  assert.ok(Array.isArray(replies), String(replies));
  for (const reply of replies) assert.ok("ok" in reply, JSON.stringify(reply));
  return replies.map((reply) => reply.ok);
}

// Sends a dialog message from the page, then answers the dialog with a key press.
export async function answerDialog(driver, title, key, message) {
  const answer = driver.run(
    `window.webkit.messageHandlers.keldravine.postMessage(arguments[0]).then(done, (error) => done("failed: " + error));`,
    JSON.stringify(message),
  );
  const dialog = await eventually(`the dialog "${title}"`, () => {
    const ids = xdotool("search", "--onlyvisible", "--name", `^${title}$`).split("\n").filter(Boolean);
    return ids.length ? ids[0] : null;
  });
  await sleep(500);
  xdotool("windowfocus", "--sync", dialog);
  xdotool("key", "--clearmodifiers", key);
  return answer;
}

// A desktop default handler for web and mail links that only writes down what it was given.
export function installLinkHandler(root) {
  const log = path.join(root, "opened.txt");
  const script = path.join(root, "open-link");
  fs.writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`, { mode: 0o755 });
  const applications = path.join(root, "share", "applications");
  fs.mkdirSync(applications, { recursive: true });
  fs.writeFileSync(
    path.join(applications, "keldravine-link-probe.desktop"),
    `[Desktop Entry]\nType=Application\nName=Link probe\nExec=${script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;x-scheme-handler/tel;\n`,
  );
  const config = path.join(root, "config");
  fs.mkdirSync(config, { recursive: true });
  fs.writeFileSync(
    path.join(config, "mimeapps.list"),
    "[Default Applications]\n" +
      ["http", "https", "mailto", "tel"].map((scheme) => `x-scheme-handler/${scheme}=keldravine-link-probe.desktop\n`).join(""),
  );
  return { log, env: { XDG_DATA_DIRS: `${path.join(root, "share")}:/usr/share`, XDG_CONFIG_HOME: config } };
}

export async function closeAndWait(app, window) {
  execFileSync(closeWindow, [window]);
  return withTimeout(app.exited, 20000, "the process to exit after closing its window");
}

// Whether a window of that title is mapped; xdotool fails when it finds nothing.
export function dialogShown(title) {
  try {
    return xdotool("search", "--onlyvisible", "--name", `^${title}$`) !== "";
  } catch {
    return false;
  }
}

// Answers a GTK file dialog with a full path, as a person types it: into the name field of a save
// dialog, into the location field (Ctrl+L) of an open dialog. A dialog that is still mapping when
// the keys arrive loses them, so the answer is typed again until the dialog has gone.
export async function answerFileDialog(title, file, { open = false, timeoutMs = 60000 } = {}) {
  const end = Date.now() + timeoutMs;
  let dialog = null;
  while (Date.now() < end) {
    const ids = dialogShown(title) ? xdotool("search", "--onlyvisible", "--name", `^${title}$`).split("\n").filter(Boolean) : [];
    if (dialog && ids.length === 0) return;
    if (ids.length) {
      dialog = ids[0];
      await sleep(700);
      try {
        xdotool("windowfocus", "--sync", dialog);
        xdotool("key", "--clearmodifiers", open ? "ctrl+l" : "ctrl+a");
        await sleep(250);
        if (open) xdotool("key", "--clearmodifiers", "ctrl+a");
        xdotool("type", "--delay", "15", file);
        await sleep(300);
        xdotool("key", "--clearmodifiers", "Return");
      } catch {
        // The dialog went while the keys were sent: the next look tells.
      }
      const gone = Date.now() + 8000;
      while (Date.now() < gone && dialogShown(title)) await sleep(200);
      if (!dialogShown(title)) return;
    } else {
      await sleep(200);
    }
  }
  throw new Error(`the dialog "${title}" was not answered`);
}

// Ends a start that a failed test left running, so that no window outlives the test.
export async function stopApp(app) {
  if (app.child.exitCode !== null || app.child.signalCode !== null) return;
  app.child.kill("SIGTERM");
  try {
    await withTimeout(app.exited, 10000, "the process to end");
  } catch {
    app.child.kill("SIGKILL");
    await app.exited;
  }
}

// Ends every driven start of a test, whatever state each was left in.
export async function stopRuns(runs) {
  for (const run of runs) {
    await run.driver?.close();
    await stopApp(run.app);
  }
}
