import type { FileFilter } from "../../api/invoke";

// The proposed names carry the time in UTC: ISO 8601 with ":" and "." turned into "-", to the second.
export function exportTimestamp(now: Date = new Date()): string {
  return now.toISOString().replace(/[:.]/g, "-").slice(0, 19);
}

export type ExportKind = "pdf" | "certificate" | "docx" | "json";

export interface ExportSpec {
  title: string;
  fileName: (ts: string) => string;
  filter: FileFilter;
  command: string;
  success: string;
  failurePrefix: string;
  log: string;
}

export const EXPORTS: Record<ExportKind, ExportSpec> = {
  pdf: {
    title: "Save Trust Terms PDF",
    fileName: (ts) => `trust_terms_${ts}.pdf`,
    filter: { name: "PDF Documents", extensions: ["pdf"] },
    command: "export_terms_pdf",
    success: "PDF exported successfully.",
    failurePrefix: "Failed to export PDF: ",
    log: "Failed to export PDF:",
  },
  certificate: {
    title: "Save Certificate PDF",
    fileName: (ts) => `trust_certificate_${ts}.pdf`,
    filter: { name: "PDF Documents", extensions: ["pdf"] },
    command: "export_certificate_pdf",
    success: "Certificate exported successfully.",
    failurePrefix: "Failed to export certificate: ",
    log: "Failed to export certificate:",
  },
  docx: {
    title: "Save Trust Terms DOCX",
    fileName: (ts) => `trust_terms_${ts}.docx`,
    filter: { name: "Word Documents", extensions: ["docx"] },
    command: "export_terms_docx",
    success: "DOCX exported successfully.",
    failurePrefix: "Failed to export Word document: ",
    log: "Failed to export Word document:",
  },
  json: {
    title: "Save Trust Terms JSON",
    fileName: (ts) => `trust_terms_${ts}.json`,
    filter: { name: "JSON Files", extensions: ["json"] },
    command: "export_terms_json_to_file",
    success: "JSON exported successfully.",
    failurePrefix: "Failed to export JSON: ",
    log: "Failed to export JSON:",
  },
};

export const CERTIFICATE_POWERS = [
  { key: "buy_sell_property", label: "Buy/Sell Property" },
  { key: "manage_accounts", label: "Manage Accounts" },
  { key: "borrow_money", label: "Borrow Money" },
  { key: "make_distributions", label: "Make Distributions" },
  { key: "invest_assets", label: "Invest Assets" },
  { key: "tax_matters", label: "Tax Matters" },
] as const;

export const DEFAULT_POWERS = ["buy_sell_property", "manage_accounts"];

export function togglePower(selected: string[], key: string): string[] {
  return selected.includes(key) ? selected.filter((k) => k !== key) : [...selected, key];
}
