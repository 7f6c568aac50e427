import { describe, expect, it } from "vitest";
import type { AuditLogEntry } from "../../api/types";
import { auditBadgeClass, filterAuditLogs, localTime } from "./auditLog";

const entry = (action: string, entity_type: string, details: string): AuditLogEntry => ({
  id: `${action}-${entity_type}-${details}`,
  trust_id: "t1",
  action,
  entity_type,
  entity_id: "e1",
  details,
  timestamp: "2024-05-01T10:00:00+00:00",
});

describe("filterAuditLogs", () => {
  const entries = [
    entry("export", "trust", "Exported terms as PDF"),
    entry("create", "beneficiary", "Created beneficiary"),
    entry("update", "export_job", "nothing"),
    entry("unlock_failed", "app", "Failed unlock attempt 1"),
  ];
  it.each([
    ["", 4],
    ["EXPORT", 2],
    ["Beneficiary", 1],
    ["failed", 1],
    ["attempt 1", 1],
    ["zzz", 0],
  ])("%j lists %i", (filter, count) => {
    expect(filterAuditLogs(entries, filter)).toHaveLength(count);
  });
});

describe("auditBadgeClass", () => {
  it.each([
    ["unlock_success", "bg-green-100 text-green-800"],
    ["unlock_failed", "bg-red-100 text-red-800"],
    ["passphrase_change", "bg-yellow-100 text-yellow-800"],
    ["export", "bg-blue-100 text-blue-800"],
    ["create", "bg-gray-100 text-gray-800"],
    ["Export", "bg-gray-100 text-gray-800"],
  ])("%s", (action, badge) => expect(auditBadgeClass(action)).toBe(badge));
});

describe("localTime", () => {
  it("reads every fraction length the back end writes", () => {
    const base = new Date("2024-05-01T10:00:00.123+00:00").toLocaleString();
    for (const stamp of ["2024-05-01T10:00:00.123+00:00", "2024-05-01T10:00:00.123456+00:00", "2024-05-01T10:00:00.123456789+00:00"]) {
      expect(localTime(stamp)).toBe(base);
    }
    expect(localTime("2024-05-01T10:00:00+00:00")).toBe(new Date(Date.UTC(2024, 4, 1, 10)).toLocaleString());
    expect(localTime("not a time")).toBe("not a time");
  });
});
