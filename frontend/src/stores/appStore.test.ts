import { beforeEach, describe, expect, it, vi } from "vitest";
import { invoke } from "../api/invoke";
import type { Trust } from "../api/types";
import { initialAppState, useAppStore } from "./appStore";

vi.mock("../api/invoke", async (original) => ({ ...(await original<typeof import("../api/invoke")>()), invoke: vi.fn() }));
const mockedInvoke = vi.mocked(invoke);

type Answer = unknown | ((args: Record<string, unknown>) => unknown);

// Answers each command from a table; a missing command fails like an unknown one.
function answer(table: Record<string, Answer>) {
  mockedInvoke.mockImplementation(async (command: string, args: Record<string, unknown> = {}) => {
    if (!(command in table)) throw `Command ${command} not found`;
    const reply = table[command];
    if (reply instanceof Error) throw reply.message;
    return typeof reply === "function" ? (reply as (a: Record<string, unknown>) => unknown)(args) : reply;
  });
}

function calls() {
  return mockedInvoke.mock.calls.map(([command, args]) => [command, args ?? {}]);
}

const trust = (id: string, name = id): Trust => ({
  id,
  name,
  type: "living",
  state: "CA",
  created_at: "2026-01-01T00:00:00+00:00",
  updated_at: "2026-01-01T00:00:00+00:00",
  established_date: null,
  effective_date: null,
  terms: null,
  is_draft: true,
  is_encrypted: false,
  trust_settings: null,
  terms_notarized: false,
});

beforeEach(() => {
  useAppStore.setState(initialAppState);
  mockedInvoke.mockReset();
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("initSecurity", () => {
  it("asks the three questions in order and takes the answers in one update", async () => {
    answer({
      get_lock_state: { has_passphrase: true, is_locked: true, lockout_until: 1700000300 },
      get_app_lock_enabled: false,
      get_inactivity_timeout: 0,
    });
    const seen: boolean[] = [];
    const unsubscribe = useAppStore.subscribe((s) => seen.push(s.isInitialized));
    await useAppStore.getState().initSecurity();
    unsubscribe();
    expect(calls()).toEqual([
      ["get_lock_state", {}],
      ["get_app_lock_enabled", {}],
      ["get_inactivity_timeout", {}],
    ]);
    expect(seen).toEqual([true]);
    const s = useAppStore.getState();
    expect([s.hasPassphrase, s.isLocked, s.lockoutUntil, s.appLockEnabled, s.inactivityTimeout]).toEqual([
      true, true, 1700000300, false, 0,
    ]);
  });

  it("on any failure marks only isInitialized and logs it", async () => {
    answer({
      get_lock_state: { has_passphrase: true, is_locked: false, lockout_until: null },
      get_app_lock_enabled: new Error("database is locked"),
    });
    await useAppStore.getState().initSecurity();
    expect(useAppStore.getState()).toMatchObject({ ...initialAppState, isInitialized: true });
    expect(console.error).toHaveBeenCalledWith("Failed to init security:", "database is locked");
  });
});

describe("unlock", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(1_700_000_000_999));
  });

  it.each([
    ["success", { success: true, failed_attempts: 0, lockout_seconds: null }, { isLocked: false, lockoutUntil: null }],
    ["lockout", { success: false, failed_attempts: 3, lockout_seconds: 300 }, { isLocked: true, lockoutUntil: 1_700_000_300 }],
    ["zero lockout", { success: false, failed_attempts: 1, lockout_seconds: 0 }, { isLocked: true, lockoutUntil: 42 }],
    ["no lockout", { success: false, failed_attempts: 1, lockout_seconds: null }, { isLocked: true, lockoutUntil: 42 }],
  ])("%s", async (_name, result, expected) => {
    useAppStore.setState({ lockoutUntil: 42 });
    answer({ unlock_app: result });
    await expect(useAppStore.getState().unlock("secret-1!")).resolves.toEqual(result);
    expect(calls()).toEqual([["unlock_app", { passphrase: "secret-1!" }]]);
    expect(useAppStore.getState()).toMatchObject(expected);
    vi.useRealTimers();
  });

  it("passes a failure on and changes nothing", async () => {
    answer({ unlock_app: new Error("Too many failed attempts") });
    await expect(useAppStore.getState().unlock("x")).rejects.toBe("Too many failed attempts");
    expect(useAppStore.getState()).toMatchObject({ isLocked: true, lockoutUntil: null });
    vi.useRealTimers();
  });
});

describe("argument keys and state changes", () => {
  it.each([
    ["setPassphrase", ["pass-1234"], "set_passphrase", { passphrase: "pass-1234" }, { hasPassphrase: true, isLocked: true }],
    ["changePassphrase", ["old-1234", "new-1234"], "change_passphrase", { currentPassphrase: "old-1234", newPassphrase: "new-1234" }, {}],
    ["setAppLockEnabled", [false], "set_app_lock_enabled", { enabled: false }, { appLockEnabled: false, isLocked: false }],
    ["setAppLockEnabled", [true], "set_app_lock_enabled", { enabled: true }, { appLockEnabled: true, isLocked: true }],
    ["setInactivityTimeout", [15], "set_inactivity_timeout", { minutes: 15 }, { inactivityTimeout: 15 }],
    ["exportUnencryptedBackup", ["/tmp/x.json"], "export_unencrypted_backup", { outputPath: "/tmp/x.json" }, {}],
    ["lock", [], "lock_app", {}, { isLocked: true }],
  ] as const)("%s sends %s", async (action, args, command, keys, expected) => {
    useAppStore.setState({ isLocked: action === "lock" ? false : true });
    answer({ [command]: null });
    // @ts-expect-error each row names an action and its arguments
    await useAppStore.getState()[action](...args);
    expect(calls()).toEqual([[command, keys]]);
    expect(useAppStore.getState()).toMatchObject({ ...expected, isLoading: false });
  });

  it.each([
    ["setPassphrase", ["p"], "set_passphrase", null],
    ["changePassphrase", ["a", "b"], "change_passphrase", null],
    ["getRecoveryCodes", [], "get_recovery_codes", "Failed to get recovery codes:"],
    ["exportUnencryptedBackup", ["/x"], "export_unencrypted_backup", "Failed to export unencrypted backup:"],
    ["setAppLockEnabled", [false], "set_app_lock_enabled", "Failed to set app lock enabled:"],
    ["setInactivityTimeout", [10], "set_inactivity_timeout", "Failed to set inactivity timeout:"],
    ["createTrust", ["T", "living", null, null], "create_trust", null],
    ["createEntity", ["grantor", "t1", "Ann", {}], "create_entity", null],
    ["updateEntity", ["grantor", "g1", "t1", {}], "update_entity", null],
    ["deleteEntity", ["grantor", "g1", "t1"], "delete_entity", null],
  ] as const)("%s passes its failure on", async (action, args, command, logged) => {
    const before = { ...useAppStore.getState() };
    answer({ [command]: new Error("boom") });
    // @ts-expect-error each row names an action and its arguments
    await expect(useAppStore.getState()[action](...args)).rejects.toBe("boom");
    const after = useAppStore.getState();
    expect([after.isLoading, after.hasPassphrase, after.appLockEnabled, after.isLocked, after.inactivityTimeout]).toEqual([
      false, before.hasPassphrase, before.appLockEnabled, before.isLocked, before.inactivityTimeout,
    ]);
    if (logged) expect(console.error).toHaveBeenCalledWith(logged, "boom");
    else expect(console.error).not.toHaveBeenCalled();
  });

  it.each([
    ["fetchTrusts", [], "get_trusts", { trustsLoad: { state: "failed", error: "boom" } }],
    ["fetchTrust", ["t1"], "get_trust", { trustLoad: { id: "t1", status: { state: "failed", error: "boom" } } }],
    ["fetchEntities", ["t1"], "get_entities", { entitiesLoad: { id: "t1", status: { state: "failed", error: "boom" } } }],
    ["deleteTrust", ["t1"], "delete_trust", {}],
  ] as const)("%s keeps its failure from the caller; a load records it", async (action, args, command, recorded) => {
    const trusts = [trust("t1")];
    useAppStore.setState({ trusts });
    answer({ [command]: new Error("boom") });
    // @ts-expect-error each row names an action and its arguments
    await expect(useAppStore.getState()[action](...args)).resolves.toBeUndefined();
    expect(useAppStore.getState()).toMatchObject({ trusts, isLoading: false, currentTrust: null, currentEntities: null, ...recorded });
  });

  it("updateTrust hands its failure to the caller, and keeps the trust as it was", async () => {
    const trusts = [trust("t1")];
    useAppStore.setState({ trusts });
    answer({ update_trust: new Error("boom") });
    await expect(useAppStore.getState().updateTrust("t1", { name: "N" })).rejects.toBe("boom");
    expect(useAppStore.getState()).toMatchObject({ trusts, isLoading: false, currentTrust: null });
  });

  it("a load for another trust, or a retry, shows loading; a re-read of the loaded one keeps it", async () => {
    let release!: (value: unknown) => void;
    mockedInvoke.mockImplementation(() => new Promise((resolve) => (release = resolve)));
    const loads: unknown[] = [];
    const unsubscribe = useAppStore.subscribe((s) => loads.push(s.trustLoad?.status.state));
    let pending = useAppStore.getState().fetchTrust("t1");
    release(trust("t1"));
    await pending;
    pending = useAppStore.getState().fetchTrust("t1");
    release(trust("t1", "Again"));
    await pending;
    unsubscribe();
    expect(loads.filter((state, i) => state !== loads[i - 1])).toEqual(["loading", "loaded"]);
    expect(useAppStore.getState().currentTrust?.name).toBe("Again");
  });

  it("an answer in the back end's own locked or lockout words locks the page", async () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(1_700_000_000_000));
    const { backendLock } = await vi.importActual<typeof import("../api/invoke")>("../api/invoke");
    expect(
      [
        "App must be unlocked to export",
        "App must be unlocked to export unencrypted backup",
        "App must be unlocked to change the app lock",
        "Recovery codes can only be renewed while unlocked",
        "Too many failed attempts. Try again in 4:59",
        "Too many failed attempts. Try again in 0:07",
        "Too many failed attempts",
        "Too many failed attempts. Try again in 4:5",
        "database is locked",
        "Incorrect passphrase. 2 attempts remaining.",
      ].map((text) => backendLock(text)?.lockoutSeconds),
    ).toEqual([null, null, null, null, 299, 7, undefined, undefined, undefined, undefined]);
    useAppStore.setState({ isLocked: false, appLockEnabled: false, lockoutUntil: null });
    useAppStore.getState().lockedByBackend({ lockoutSeconds: 299 });
    expect(useAppStore.getState()).toMatchObject({ isLocked: true, backendLocked: true, lockoutUntil: 1_700_000_299 });
    answer({ unlock_app: { success: true, failed_attempts: 0, lockout_seconds: null } });
    await useAppStore.getState().unlock("x");
    expect(useAppStore.getState()).toMatchObject({ isLocked: false, backendLocked: false, lockoutUntil: null });
    vi.useRealTimers();
  });

  it("lock locks the page whatever lock_app answers, before the answer comes", async () => {
    useAppStore.setState({ isLocked: false });
    answer({ lock_app: new Error("database is locked") });
    const locking = useAppStore.getState().lock();
    expect(useAppStore.getState().isLocked).toBe(true);
    await locking;
    expect(useAppStore.getState().isLocked).toBe(true);
    expect(console.error).toHaveBeenCalledWith("Failed to lock app:", "database is locked");
  });
});

describe("trusts and entities", () => {
  it("updateTrust sends null for every absent key and replaces the trust", async () => {
    useAppStore.setState({ trusts: [trust("t1"), trust("t2")] });
    answer({ update_trust: trust("t2", "Renamed") });
    await useAppStore.getState().updateTrust("t2", { name: "Renamed" });
    expect(calls()).toEqual([
      ["update_trust", { id: "t2", name: "Renamed", trustType: null, state: null, effectiveDate: null, isDraft: null }],
    ]);
    const s = useAppStore.getState();
    expect(s.trusts.map((t) => t.name)).toEqual(["t1", "Renamed"]);
    expect(s.currentTrust?.name).toBe("Renamed");
  });

  it("updateTrust maps type, effective_date and is_draft to their argument keys", async () => {
    answer({ update_trust: trust("t1") });
    await useAppStore.getState().updateTrust("t1", { type: "irrevocable", effective_date: "2026-02-03", is_draft: false, state: "NY" });
    expect(calls()[0][1]).toEqual({
      id: "t1", name: null, trustType: "irrevocable", state: "NY", effectiveDate: "2026-02-03", isDraft: false,
    });
  });

  it("createTrust appends the new trust at the end and returns it", async () => {
    useAppStore.setState({ trusts: [trust("t1")] });
    answer({ create_trust: trust("t9") });
    await expect(useAppStore.getState().createTrust("T", "living", "CA", "2026-01-02")).resolves.toMatchObject({ id: "t9" });
    expect(calls()).toEqual([["create_trust", { name: "T", trustType: "living", state: "CA", effectiveDate: "2026-01-02" }]]);
    expect(useAppStore.getState().trusts.map((t) => t.id)).toEqual(["t1", "t9"]);
  });

  it("deleteTrust reloads the list", async () => {
    answer({ delete_trust: null, get_trusts: [trust("t2")] });
    await useAppStore.getState().deleteTrust("t1");
    expect(calls()).toEqual([["delete_trust", { id: "t1" }], ["get_trusts", {}]]);
    expect(useAppStore.getState().trusts.map((t) => t.id)).toEqual(["t2"]);
  });

  it("entity changes reload the lists and the trust; a failed reload leaves the change standing", async () => {
    const entities = { trust: null, grantors: [] };
    answer({ create_entity: "e1", update_entity: null, delete_entity: null, get_entities: entities, get_trust: trust("t1") });
    await expect(useAppStore.getState().createEntity("grantor", "t1", "Ann", { city: "Oslo" })).resolves.toBe("e1");
    await useAppStore.getState().updateEntity("grantor", "e1", "t1", { city: "Bergen" });
    answer({ delete_entity: null, get_entities: new Error("gone"), get_trust: trust("t1") });
    await expect(useAppStore.getState().deleteEntity("grantor", "e1", "t1")).resolves.toBeUndefined();
    const reread = [["get_entities", { trustId: "t1" }], ["get_trust", { id: "t1" }]];
    expect(calls()).toEqual([
      ["create_entity", { entityType: "grantor", trustId: "t1", name: "Ann", data: { city: "Oslo" } }],
      ...reread,
      ["update_entity", { entityType: "grantor", id: "e1", trustId: "t1", data: { city: "Bergen" } }],
      ...reread,
      ["delete_entity", { entityType: "grantor", id: "e1", trustId: "t1" }],
      ...reread,
    ]);
    // The list the failed reload could not replace is no longer counted as loaded.
    expect(useAppStore.getState()).toMatchObject({
      currentEntities: entities,
      entitiesLoad: { id: "t1", status: { state: "failed", error: "gone" } },
    });
  });

  it("a loading action raises isLoading while it runs", async () => {
    let release!: (value: unknown) => void;
    mockedInvoke.mockImplementation(() => new Promise((resolve) => (release = resolve)));
    const pending = useAppStore.getState().fetchTrusts();
    expect(useAppStore.getState().isLoading).toBe(true);
    release([trust("t1")]);
    await pending;
    expect(useAppStore.getState()).toMatchObject({ isLoading: false, trusts: [trust("t1")] });
  });
});

it("toggles flip the sidebar and dark mode", () => {
  useAppStore.getState().toggleSidebar();
  useAppStore.getState().toggleDarkMode();
  expect(useAppStore.getState()).toMatchObject({ sidebarCollapsed: true, isDarkMode: true });
});
