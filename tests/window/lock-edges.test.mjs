// What the lock leaves open at its edges, in the real window: a file dialog left on screen when
// the app locks itself, and the web inspector's servers that WebKit starts from the environment.
// A start on a copied data folder shows the folder and the database made private again.

import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";
import {
  answerFileDialog, automatedExecutable, baseEnv, clickText, closeAndWait, dialogShown, eventually, findWindow,
  freePort, freshEnv, sleep, start, startDriven, stopApp, tempRoot,
} from "./harness.mjs";

const PASSPHRASE = "correct-horse-1";

// Whether something accepts connections on the port of the loopback address.
function listening(port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: "127.0.0.1", port });
    socket.once("connect", () => {
      socket.destroy();
      resolve(true);
    });
    socket.once("error", () => resolve(false));
  });
}

// The processes a start runs: WebKit's web process shows that the web view exists.
function childNames(pid) {
  const names = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      const [, name, rest] = /^\d+ \((.*)\) (.*)$/s.exec(stat);
      if (Number(rest.split(" ")[1]) === pid) names.push(name);
    } catch {
      // gone meanwhile
    }
  }
  return names;
}

test("a file dialog open at the lock closes as cancelled, and answering it afterwards writes nothing", async (t) => {
  const root = tempRoot();
  const exportDir = path.join(root, "home", "exports");
  fs.mkdirSync(exportDir, { recursive: true });
  const env = freshEnv(root);
  const { app, window, driver } = await startDriven(env);
  const call = async (command, args = {}) => {
    const reply = JSON.parse(
      await driver.run(
        `window.webkit.messageHandlers.keldravine.postMessage(arguments[0]).then(done, (e) => done(JSON.stringify({ error: String(e) })));`,
        JSON.stringify({ kind: "invoke", command, args }),
      ),
    );
    if ("error" in reply) throw new Error(reply.error);
    return reply.ok;
  };
  // The panel may still be drawing its terms when the button first shows: the click is made
  // again until the reveal choice is there.
  const chooseExport = async (kind, reveal) => {
    await eventually(`the reveal choice of ${kind}`, async () => {
      await driver.run(`document.querySelector(arguments[0])?.click(); done(null);`, `button[data-export="${kind}"]:not([disabled])`);
      await sleep(1000);
      return driver.run(`done([...document.querySelectorAll("button")].some((b) => b.textContent.trim() === arguments[0]));`, reveal);
    });
    await clickText(driver, "button", reveal);
  };
  const go = (route) =>
    driver.run(`history.pushState(null, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate")); done(null);`, route);
  try {
    await driver.waitFor('[data-screen="setup"]');
    await call("set_passphrase", { passphrase: PASSPHRASE });
    await call("unlock_app", { passphrase: PASSPHRASE });
    const trust = await call("create_trust", { name: "Quill Family Trust", trustType: "living", state: "CA" });
    await call("create_entity", { entityType: "grantor", trustId: trust.id, name: "Ada Quill", data: { address: "12 Elm Street" } });
    await call("set_trust_tax_id", { trustId: trust.id, taxId: "12-3456789" });
    await call("generate_terms_command", { trustId: trust.id });
    await call("set_inactivity_timeout", { minutes: 1 });
    await driver.run(`location.reload(); done(null);`);

    const cases = [
      {
        name: "the terms PDF with everything revealed",
        title: "Save Trust Terms PDF",
        file: "terms.pdf",
        command: ["export_terms_pdf", { trustId: trust.id, includeAssets: true }],
        open: async () => {
          await go(`/trusts/${trust.id}`);
          await driver.click('button[data-tab="Terms"]');
          await chooseExport("pdf", "Reveal All");
        },
      },
      {
        name: "the certificate with the tax id revealed",
        title: "Save Certificate PDF",
        file: "certificate.pdf",
        command: ["export_certificate_pdf", { trustId: trust.id }],
        open: async () => {
          await go(`/trusts/${trust.id}`);
          await driver.click('button[data-tab="Terms"]');
          await chooseExport("certificate", "Reveal Tax ID");
        },
      },
      {
        name: "the full backup",
        title: "Save Backup",
        file: "backup.json",
        command: ["export_full_backup", {}],
        open: async () => {
          await go("/settings");
          await clickText(driver, "button", "Export Data (JSON)");
        },
      },
    ];
    for (const c of cases) {
      await t.test(c.name, async () => {
        const target = path.join(exportDir, c.file);
        await driver.waitFor('[data-screen="lock"]');
        await driver.type("#lock-passphrase", `${PASSPHRASE}\uE007`);
        await driver.waitFor('nav[aria-label="Main"]');
        await c.open();
        await eventually(`the dialog "${c.title}"`, () => dialogShown(c.title));

        // No input from here on: the page locks after its minute, and the dialog goes with it.
        await driver.waitFor('[data-screen="lock"]', 120000);
        await eventually(`the dialog "${c.title}" closed`, () => !dialogShown(c.title), 5000);

        // Whoever comes to the screen now finds no dialog to answer, and the page, asked for
        // the same export with the path, writes nothing while locked.
        await assert.rejects(answerFileDialog(c.title, target, { timeoutMs: 3000 }), /was not answered/);
        const [command, args] = c.command;
        await assert.rejects(call(command, { ...args, outputPath: target }), /^Error: App must be unlocked to export$/);
        await sleep(500);
        assert.deepEqual(fs.readdirSync(exportDir), []);
      });
    }
  } finally {
    await driver.close();
  }
  assert.deepEqual(await closeAndWait(app, window), { code: 0, signal: null });
  assert.deepEqual(fs.readdirSync(exportDir), []);
  fs.rmSync(root, { recursive: true, force: true });
});

test("the executable that users run serves its page to no inspector; its copied data folder is made private", async (t) => {
  const root = tempRoot();
  // With both variables WebKit starts only the HTTP server, so each is tried alone.
  for (const variable of ["WEBKIT_INSPECTOR_SERVER", "WEBKIT_INSPECTOR_HTTP_SERVER"]) {
    await t.test(variable, async () => {
      // The test build keeps the variable and WebKit listens: what the check below would see if
      // the installed executable kept it too.
      const kept = await freePort();
      const driven = start([], baseEnv({ XDG_DATA_HOME: path.join(root, `driven-${variable}`), HOME: root, [variable]: `127.0.0.1:${kept}` }), {
        command: automatedExecutable,
      });
      try {
        await findWindow();
        await eventually(`the test build's inspector on ${kept}`, () => listening(kept));
      } finally {
        await stopApp(driven);
      }

      // A data folder moved by copying, with a copy's modes.
      const dataHome = path.join(root, `moved-${variable}`);
      const folder = path.join(dataHome, "com.keldravine.desktop");
      fs.mkdirSync(folder, { recursive: true });
      fs.chmodSync(folder, 0o755);
      fs.writeFileSync(path.join(folder, "keldravine.db"), "");
      fs.chmodSync(path.join(folder, "keldravine.db"), 0o644);

      const removed = await freePort();
      const app = start([], baseEnv({ XDG_DATA_HOME: dataHome, HOME: root, [variable]: `127.0.0.1:${removed}` }));
      try {
        const window = await findWindow();
        // WebKit starts its servers with the web context, before the page's process; a few
        // seconds more leave no doubt.
        await eventually("the web view's process", () => childNames(app.child.pid).some((name) => name.startsWith("WebKitWebProces")));
        await sleep(3000);
        assert.equal(await listening(removed), false, `something listens on ${removed}`);
        assert.equal(fs.statSync(folder).mode & 0o777, 0o700);
        assert.equal(fs.statSync(path.join(folder, "keldravine.db")).mode & 0o777, 0o600);
        assert.deepEqual(await closeAndWait(app, window), { code: 0, signal: null });
      } finally {
        await stopApp(app);
      }
    });
  }
  fs.rmSync(root, { recursive: true, force: true });
});
