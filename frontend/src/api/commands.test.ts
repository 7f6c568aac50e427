import { beforeEach, describe, expect, it, vi } from "vitest";
import * as commands from "./commands";
import { invoke } from "./invoke";

vi.mock("./invoke", () => ({ invoke: vi.fn() }));
const mockedInvoke = vi.mocked(invoke);

describe("the generated command functions", () => {
  beforeEach(() => mockedInvoke.mockReset());

  it("send the command's name with the dispatcher's keys, and nothing else", async () => {
    mockedInvoke.mockResolvedValue(null);
    const extra = { trustId: "t1", outputPath: "/tmp/a.pdf", includeAssets: true, stray: "not sent" };
    await commands.exportTermsPdf(extra);
    await commands.getAuditLogs();
    expect(mockedInvoke.mock.calls).toEqual([
      ["export_terms_pdf", { trustId: "t1", outputPath: "/tmp/a.pdf", includeAssets: true, includeDocuments: undefined }],
      ["get_audit_logs", { trustId: undefined, limit: undefined }],
    ]);
    // Left-out keys arrive as missing, as the optional kinds allow.
    expect(JSON.stringify(mockedInvoke.mock.calls[1][1])).toBe("{}");
  });

  it.each([
    {
      name: "a listing",
      call: () => commands.getAmendments({ trustId: "t1" }),
      reply: '[{"id":"a1","name":"First"}]',
      parsed: [{ id: "a1", name: "First" }],
    },
    {
      name: "a stored clause configuration, whose own text is JSON again",
      call: () => commands.getTrustClauseConfigs({ trustId: "t1" }),
      reply: '{"clauses":"[{\\"clause_id\\":\\"c1\\",\\"order\\":1}]"}',
      parsed: { clauses: [{ clause_id: "c1", order: 1 }] },
    },
    {
      name: "no staged configuration",
      call: () => commands.getTempClauseConfigs({ trustId: "t1" }),
      reply: '{"clauses":null}',
      parsed: { clauses: null },
    },
    {
      name: "the import report",
      call: () => commands.importFullBackup({ backupPath: "/tmp/b.json" }),
      reply: '{"errors":[],"imported":2}',
      parsed: { errors: [], imported: 2 },
    },
  ])("parse the JSON text inside a reply: $name", async ({ call, reply, parsed }) => {
    mockedInvoke.mockResolvedValue(reply);
    await expect(call()).resolves.toEqual(parsed);
  });
});

describe("the page's calls", () => {
  // Every command goes through a generated function; a name written as text would escape the type check.
  it("name no command as text outside src/api", () => {
    const sources = import.meta.glob(["../**/*.{ts,tsx}", "!../api/**", "!../**/*.test.{ts,tsx}"], {
      query: "?raw",
      import: "default",
      eager: true,
    }) as Record<string, string>;
    expect(Object.keys(sources).length).toBeGreaterThan(20);
    const offending = Object.entries(sources)
      .filter(([, text]) => /\binvoke\s*(<[^>]*>)?\s*\(/.test(text) || /from "[./]*api\/invoke"[^\n]*\binvoke\b/.test(text))
      .map(([path]) => path);
    expect(offending).toEqual([]);
  });
});
