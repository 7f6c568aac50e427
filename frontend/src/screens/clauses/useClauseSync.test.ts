import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ClauseConfig } from "../../api/types";
import { DELAYED_SAVE_MS, useClauseSync } from "./useClauseSync";

const item = (clause_id: string, custom_text: string | null = null): ClauseConfig => ({
  clause_id,
  category: "core",
  is_included: true,
  custom_text,
  order: 1,
});

// A back end that writes down each call as "command trust [clause texts]", and can hold or fail
// the configuration saves.
function backEnd() {
  const calls: string[] = [];
  const held: (() => void)[] = [];
  let holdNext = 0;
  let failWith: string | null = null;
  window.__KELDRAVINE_BRIDGE__ = async (message) => {
    if (message.kind !== "invoke") return null;
    const { command, args } = message;
    const id = String(args.trustId ?? "");
    if (command === "save_trust_clause_configs") {
      const list = JSON.parse(String(args.clauses)) as ClauseConfig[];
      calls.push(`save ${id} ${list.map((i) => i.custom_text ?? i.clause_id).join(",")}`);
      if (holdNext > 0) {
        holdNext -= 1;
        await new Promise<void>((resolve) => held.push(resolve));
      }
      if (failWith) throw failWith;
      return null;
    }
    if (command === "generate_terms_command") return `terms of ${id} #${calls.length}`;
    calls.push(`${command} ${id}`);
    return null;
  };
  return {
    calls,
    hold: (count = 1) => (holdNext = count),
    release: () => held.shift()?.(),
    fail: (text: string | null) => (failWith = text),
  };
}

function mount(trustId = "t1", list: ClauseConfig[] = [item("a")]) {
  const terms: string[] = [];
  const state = { list };
  const hook = renderHook(
    ({ id }) => useClauseSync({ trustId: id, latestList: () => state.list, onTermsUpdated: (t) => terms.push(t) }),
    { initialProps: { id: trustId } },
  );
  return { ...hook, state, terms };
}

const run = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => vi.useRealTimers());

describe("the clause editor's saves", () => {
  it.each([
    {
      name: "text edits: one save of the list as it is 3 s after the last edit",
      steps: async ({ result, state }: ReturnType<typeof mount>) => {
        state.list = [item("a", "one")];
        act(() => result.current.saveLater());
        await run(2000);
        state.list = [item("a", "one two")];
        act(() => result.current.saveLater());
        await run(DELAYED_SAVE_MS - 1);
      },
      before: [],
      after: ["save t1 one two", "update_trust_terms t1"],
    },
    {
      name: "an empty list is not saved by the delayed save",
      steps: async ({ result, state }: ReturnType<typeof mount>) => {
        state.list = [];
        act(() => result.current.saveLater());
        await run(DELAYED_SAVE_MS - 1);
      },
      before: [],
      after: [],
    },
    {
      name: "a tick saves at once and leaves the pending text save in place",
      steps: async ({ result, state }: ReturnType<typeof mount>) => {
        state.list = [item("a", "typed")];
        act(() => result.current.saveLater());
        await act(() => result.current.saveNow([item("a", "ticked")]));
        await run(DELAYED_SAVE_MS - 1);
      },
      before: ["save t1 ticked", "update_trust_terms t1"],
      after: ["save t1 ticked", "update_trust_terms t1", "save t1 typed", "update_trust_terms t1"],
    },
  ])("$name", async ({ steps, before, after }) => {
    const back = backEnd();
    const mounted = mount();
    await steps(mounted);
    expect(back.calls).toEqual(before);
    await run(1);
    expect(back.calls).toEqual(after);
  });

  it("a second change waits for the first, so the terms stored last are made from the latest list", async () => {
    const back = backEnd();
    const { result, terms } = mount();
    back.hold();
    act(() => void result.current.saveNow([item("a", "first")]));
    act(() => void result.current.saveNow([item("a", "second")]));
    await run(0);
    expect(back.calls).toEqual(["save t1 first"]);
    back.release();
    await run(0);
    expect(back.calls).toEqual(["save t1 first", "update_trust_terms t1", "save t1 second", "update_trust_terms t1"]);
    expect(terms).toHaveLength(2);
  });

  it("shows saving, then saved for 2 s; a failure shows its text until a save succeeds", async () => {
    const back = backEnd();
    const { result } = mount();
    back.hold();
    act(() => void result.current.saveNow([item("a")]));
    await run(0);
    expect(result.current.status).toBe("saving");
    back.release();
    await run(0);
    expect(result.current.status).toBe("saved");
    await run(1999);
    expect(result.current.status).toBe("saved");
    await run(1);
    expect(result.current.status).toBe("idle");

    back.fail("database is locked");
    await act(() => result.current.saveNow([item("a")]));
    expect(result.current).toMatchObject({ status: "idle", failure: "database is locked" });
    back.fail(null);
    await act(() => result.current.saveNow([item("a")]));
    expect(result.current.failure).toBe("");
  });

  it.each([
    { name: "closing the editor", end: (m: ReturnType<typeof mount>) => act(() => m.result.current.flush()) },
    { name: "another trust", end: (m: ReturnType<typeof mount>) => act(() => m.rerender({ id: "t2" })) },
    { name: "leaving the screen", end: (m: ReturnType<typeof mount>) => act(() => m.unmount()) },
  ])("a pending text save is made at once, for its own trust, on $name", async ({ end }) => {
    const back = backEnd();
    const mounted = mount("t1", [item("a", "typed")]);
    act(() => mounted.result.current.saveLater());
    await run(1000);
    await end(mounted);
    await run(0);
    expect(back.calls).toEqual(["save t1 typed", "update_trust_terms t1"]);
    await run(DELAYED_SAVE_MS * 2);
    expect(back.calls).toHaveLength(2);
  });
});
