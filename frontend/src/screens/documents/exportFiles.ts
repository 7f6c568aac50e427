import * as commands from "../../api/commands";
import type { FileFilter } from "../../api/invoke";

// The proposed names carry the time in UTC: ISO 8601 with ":" and "." turned into "-", to the second.
export function exportTimestamp(now: Date = new Date()): string {
  return now.toISOString().replace(/[:.]/g, "-").slice(0, 19);
}

export type ExportKind = "pdf" | "certificate" | "docx" | "json";

// What the export panel holds when an export starts; each export sends its command what it takes.
export interface ExportRequest {
  trustId: string;
  outputPath: string;
  includeAssets: boolean;
  includeDocuments: boolean;
  selectedPowers: string[];
}

export interface ExportSpec {
  title: string;
  fileName: (ts: string) => string;
  filter: FileFilter;
  run: (request: ExportRequest) => Promise<string>;
  success: string;
  failurePrefix: string;
  log: string;
}

export const EXPORTS: Record<ExportKind, ExportSpec> = {
  pdf: {
    title: "Save Trust Terms PDF",
    fileName: (ts) => `trust_terms_${ts}.pdf`,
    filter: { name: "PDF Documents", extensions: ["pdf"] },
    run: ({ trustId, outputPath, includeAssets, includeDocuments }) =>
      commands.exportTermsPdf({ trustId, outputPath, includeAssets, includeDocuments }),
    success: "PDF exported successfully.",
    failurePrefix: "Failed to export PDF: ",
    log: "Failed to export PDF:",
  },
  certificate: {
    title: "Save Certificate PDF",
    fileName: (ts) => `trust_certificate_${ts}.pdf`,
    filter: { name: "PDF Documents", extensions: ["pdf"] },
    run: ({ trustId, outputPath, selectedPowers }) => commands.exportCertificatePdf({ trustId, outputPath, selectedPowers }),
    success: "Certificate exported successfully.",
    failurePrefix: "Failed to export certificate: ",
    log: "Failed to export certificate:",
  },
  docx: {
    title: "Save Trust Terms DOCX",
    fileName: (ts) => `trust_terms_${ts}.docx`,
    filter: { name: "Word Documents", extensions: ["docx"] },
    run: ({ trustId, outputPath, includeAssets, includeDocuments }) =>
      commands.exportTermsDocx({ trustId, outputPath, includeAssets, includeDocuments }),
    success: "DOCX exported successfully.",
    failurePrefix: "Failed to export Word document: ",
    log: "Failed to export Word document:",
  },
  json: {
    title: "Save Trust Terms JSON",
    fileName: (ts) => `trust_terms_${ts}.json`,
    filter: { name: "JSON Files", extensions: ["json"] },
    run: ({ trustId, outputPath }) => commands.exportTermsJsonToFile({ trustId, outputPath }),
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
