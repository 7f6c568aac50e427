// Injected before the page's own script in browser tests: stands in for the window's script
// message handler. Commands go to scripts/bridge over HTTP; the dialogs, which need a window,
// answer as if the user cancelled.
window.__KELDRAVINE_BRIDGE__ = async (message) => {
  if (message.kind === "invoke") {
    const response = await fetch(`/invoke/${encodeURIComponent(message.command)}`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(message.args ?? {}),
    });
    const envelope = await response.json();
    if ("error" in envelope) throw envelope.error;
    return envelope.ok;
  }
  if (message.kind === "open" || message.kind === "save") return null;
  throw `operation \`${message.kind}\` is not allowed`;
};
