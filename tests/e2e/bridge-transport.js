// Injected before the page's own script in browser tests: stands in for the window's script
// message handler. Commands go to scripts/bridge over HTTP. The native dialogs, which need a
// window, answer with what the test queued in __KELDRAVINE_DIALOG_ANSWERS__ (a path, or null for
// a cancel; an empty queue cancels), and every request is kept in __KELDRAVINE_DIALOG_CALLS__.
// A test makes a named command fail through __KELDRAVINE_FAILURES__: name -> { text, times },
// `times` the calls still to fail (Infinity until the test clears it); a failed call never reaches
// the back end, as when the back end answered with that text.
window.__KELDRAVINE_DIALOG_ANSWERS__ = [];
window.__KELDRAVINE_DIALOG_CALLS__ = [];
window.__KELDRAVINE_FAILURES__ = {};
window.__KELDRAVINE_BRIDGE__ = async (message) => {
  if (message.kind === "invoke") {
    const failure = window.__KELDRAVINE_FAILURES__[message.command];
    if (failure && failure.times > 0) {
      failure.times -= 1;
      if (failure.times === 0) delete window.__KELDRAVINE_FAILURES__[message.command];
      throw failure.text;
    }
    const response = await fetch(`/invoke/${encodeURIComponent(message.command)}`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(message.args ?? {}),
    });
    const envelope = await response.json();
    if ("error" in envelope) throw envelope.error;
    return envelope.ok;
  }
  if (message.kind === "open" || message.kind === "save") {
    window.__KELDRAVINE_DIALOG_CALLS__.push({ kind: message.kind, options: message.options });
    const answer = window.__KELDRAVINE_DIALOG_ANSWERS__.shift();
    return answer === undefined ? null : answer;
  }
  throw `operation \`${message.kind}\` is not allowed`;
};
