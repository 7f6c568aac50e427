// scripts/bridge under a burst of connections, as a page that loads and calls commands in
// parallel makes them: every connection is accepted and answered, none reset.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";

const sourceDir = process.env.KELDRAVINE_SOURCE_DIR;
assert.ok(sourceDir, "KELDRAVINE_SOURCE_DIR must be set");

let bridge;
let port;
let dataDir;

before(async () => {
  dataDir = fs.mkdtempSync(path.join(os.tmpdir(), "keldravine-connections-"));
  bridge = spawn(path.join(sourceDir, "scripts", "bridge"), ["--data-dir", path.join(dataDir, "app"), "--port", "0"], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const lines = readline.createInterface({ input: bridge.stdout });
  const first = await Promise.race([
    new Promise((resolve) => lines.once("line", resolve)),
    new Promise((_, reject) => bridge.once("exit", (code) => reject(new Error(`the bridge exited with ${code}`)))),
  ]);
  const match = /^listening on http:\/\/127\.0\.0\.1:(\d+)$/.exec(first);
  assert.ok(match, `first line: ${first}`);
  port = Number(match[1]);
});

after(() => {
  bridge?.kill();
  if (dataDir) fs.rmSync(dataDir, { recursive: true, force: true });
});

// One raw connection: connects, and only once all are connected sends its request.
function connection(go, name = "ping", body = "{}") {
  return new Promise((resolve) => {
    const socket = net.connect({ host: "127.0.0.1", port });
    let answer = "";
    socket.on("connect", () =>
      go.then(() =>
        socket.write(
          `POST /invoke/${name} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nContent-Type: application/json\r\n` +
            `Content-Length: ${Buffer.byteLength(body)}\r\nConnection: close\r\n\r\n${body}`,
        ),
      ),
    );
    socket.on("data", (chunk) => (answer += chunk));
    socket.on("error", (error) => resolve({ error: error.code ?? String(error) }));
    socket.on("close", () => resolve({ answer }));
  });
}

test("64 simultaneous connections are all answered", async () => {
  for (let round = 0; round < 3; round++) {
    let release;
    const go = new Promise((resolve) => (release = resolve));
    // Two slow commands (a passphrase check each) keep the bridge busy while the rest queue up.
    const slow = [0, 1].map(() => connection(go, "unlock_app", '{"passphrase":"not it 1!"}'));
    const pending = Array.from({ length: 62 }, () => connection(go));
    // Every connection is open before any request is sent, so all 64 wait to be accepted at once.
    await new Promise((resolve) => setTimeout(resolve, 200));
    release();
    const results = await Promise.all(pending);
    const failed = results.filter((r) => r.error || !/^HTTP\/1\.1 200/.test(r.answer) || !r.answer.endsWith('{"ok":"pong"}'));
    assert.deepEqual(failed, [], `round ${round}`);
    for (const r of await Promise.all(slow)) assert.match(r.answer ?? r.error, /^HTTP\/1\.1 200[\s\S]*"success":false/);
  }
});
