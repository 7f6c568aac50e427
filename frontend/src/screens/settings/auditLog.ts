import type { AuditLogEntry } from "../../api/types";

export const AUDIT_ROWS_SHOWN = 50;

export function filterAuditLogs(entries: AuditLogEntry[], filter: string): AuditLogEntry[] {
  if (filter === "") return entries;
  const wanted = filter.toLowerCase();
  return entries.filter((entry) =>
    [entry.action, entry.entity_type, entry.details].some((text) => (text ?? "").toLowerCase().includes(wanted)),
  );
}

const BADGES: Record<string, string> = {
  unlock_success: "bg-green-100 text-green-800",
  unlock_failed: "bg-red-100 text-red-800",
  passphrase_change: "bg-yellow-100 text-yellow-800",
  export: "bg-blue-100 text-blue-800",
};

export function auditBadgeClass(action: string): string {
  return BADGES[action] ?? "bg-gray-100 text-gray-800";
}

// Shown in the desktop's locale; a text that is not a time is shown as it is.
export function localTime(timestamp: string): string {
  const date = new Date(timestamp);
  return Number.isNaN(date.getTime()) ? timestamp : date.toLocaleString();
}
