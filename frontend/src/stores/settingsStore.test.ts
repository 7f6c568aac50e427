import { beforeEach, expect, it, vi } from "vitest";

const KEY = "keldravine-settings";

// The stored value is read when the module loads, so each case loads a fresh copy.
async function loadStore() {
  vi.resetModules();
  return (await import("./settingsStore")).useSettingsStore;
}

beforeEach(() => localStorage.clear());

it("writes nothing before the first toggle, then the state with version 0 after each one", async () => {
  const store = await loadStore();
  expect(store.getState().autoSave).toBe(true);
  expect(localStorage.getItem(KEY)).toBeNull();
  store.getState().toggleAutoSave();
  expect(localStorage.getItem(KEY)).toBe('{"state":{"autoSave":false},"version":0}');
  store.getState().toggleAutoSave();
  expect(localStorage.getItem(KEY)).toBe('{"state":{"autoSave":true},"version":0}');
});

it.each([
  ['{"state":{"autoSave":false},"version":0}', false],
  ['{"state":{"autoSave":true},"version":0}', true],
  ["not json", true],
  ['{"state":{"autoSave":"no"},"version":0}', true],
  ['{"state":null,"version":0}', true],
  ["null", true],
])("stored %s loads as %s", async (stored, expected) => {
  localStorage.setItem(KEY, stored);
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  const store = await loadStore();
  expect(store.getState().autoSave).toBe(expected);
});
