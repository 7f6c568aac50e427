import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import TrustDocumentPanel from "./TrustDocumentPanel";
import { exportTimestamp, togglePower } from "./exportFiles";

function withBridge() {
  window.__KELDRAVINE_BRIDGE__ = async (message) => {
    if (message.kind !== "invoke") return null;
    if (message.command === "get_trust") return { id: "t1", terms: "Stored terms" };
    return "";
  };
}

describe("the trust document panel", () => {
  it.each([
    { name: "absent: both sections", sections: undefined, document: true, exports: true },
    { name: "the wizard's: the document alone", sections: { documentEditor: true }, document: true, exports: false },
    { name: "exports alone", sections: { exportButtons: true }, document: false, exports: true },
  ])("shows its sections ($name)", async ({ sections, document, exports }) => {
    withBridge();
    render(<TrustDocumentPanel trustId="t1" showSections={sections} />);
    if (document) expect(await screen.findByText("Stored terms")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Edit Document" }) !== null).toBe(document);
    expect(screen.queryByRole("button", { name: "Export Terms PDF" }) !== null).toBe(exports);
  });

  it("proposes names in UTC to the second, and keeps powers in ticking order", () => {
    expect(exportTimestamp(new Date("2026-03-05T14:07:09.500Z"))).toBe("2026-03-05T14-07-09");
    expect(togglePower(togglePower(["buy_sell_property", "manage_accounts"], "buy_sell_property"), "buy_sell_property")).toEqual([
      "manage_accounts",
      "buy_sell_property",
    ]);
  });
});
