// `cmake --install` into a throw-away prefix: exactly the executable users start, its desktop
// entry and its icons, in the places where a desktop looks for them.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import test from "node:test";

const buildDir = process.env.KELDRAVINE_BUILD_DIR;
assert.ok(buildDir, "KELDRAVINE_BUILD_DIR must be set");

function filesUnder(root) {
  const found = [];
  for (const entry of fs.readdirSync(root, { withFileTypes: true, recursive: true })) {
    if (!entry.isDirectory()) found.push(path.relative(root, path.join(entry.parentPath ?? entry.path, entry.name)));
  }
  return found.sort();
}

test("the install puts the executable, the desktop entry and the icons under the prefix", (t) => {
  const prefix = fs.mkdtempSync(path.join(os.tmpdir(), "keldravine-install-"));
  t.after(() => fs.rmSync(prefix, { recursive: true, force: true }));
  execFileSync("cmake", ["--install", buildDir, "--prefix", prefix], { stdio: "pipe" });

  const icons = [32, 128, 256].map((size) => `share/icons/hicolor/${size}x${size}/apps/keldravine.png`);
  assert.deepEqual(filesUnder(prefix), ["bin/keldravine", ...icons, "share/applications/com.keldravine.desktop.desktop"].sort());

  const executable = path.join(prefix, "bin", "keldravine");
  fs.accessSync(executable, fs.constants.X_OK);

  // The desktop entry is valid and names what was installed.
  // Its name is the window's application id (the desktop's single instance, and Wayland's app id).
  const entryFile = path.join(prefix, "share", "applications", "com.keldravine.desktop.desktop");
  execFileSync("desktop-file-validate", [entryFile], { encoding: "utf8" });
  const entry = Object.fromEntries(
    fs.readFileSync(entryFile, "utf8").split("\n").filter((line) => line.includes("=")).map((line) => line.split(/=(.*)/s).slice(0, 2)),
  );
  assert.equal(entry.Type, "Application");
  assert.equal(entry.Name, "Keldravine");
  assert.equal(entry.Comment, "Legal Trust Management Application");
  assert.equal(entry.Exec, "keldravine");
  assert.equal(entry.Icon, "keldravine");
  assert.equal(entry.Terminal, "false");
  // The window's class is the program's name, so the desktop groups the window under this entry.
  assert.equal(entry.StartupWMClass, path.basename(executable));

  // Each icon is a square PNG of its folder's size, and the same bytes the executable carries.
  const carried = fs.readFileSync(executable);
  for (const [index, size] of [32, 128, 256].entries()) {
    const file = path.join(prefix, icons[index]);
    const [format, width, height, channels] = execFileSync("identify", ["-format", "%m %w %h %[channels]", file], { encoding: "utf8" }).trim().split(" ");
    assert.deepEqual([format, Number(width), Number(height)], ["PNG", size, size]);
    assert.match(channels, /^srgba/);
    const png = fs.readFileSync(file);
    assert.ok(carried.indexOf(png) >= 0, `${icons[index]} is carried in the executable`);
  }

  // The corners are clear and the middle is the shield's colour.
  const pixels = execFileSync("convert", [path.join(prefix, icons[2]), "-depth", "8", "RGBA:-"]);
  const at = (x, y) => [...pixels.subarray((y * 256 + x) * 4, (y * 256 + x) * 4 + 4)];
  assert.deepEqual(at(0, 0), [0, 0, 0, 0]);
  assert.deepEqual(at(255, 255), [0, 0, 0, 0]);
  assert.deepEqual(at(128, 40), [31, 41, 55, 255]);
});
