// The page's only ways to reach the application: named commands and the native file dialogs.
// The transport is whatever the host injected before this script ran: the window's script
// message handler, or (in browser tests) a stand-in installed as window.__KELDRAVINE_BRIDGE__.

function windowTransport() {
  const handler = window.webkit?.messageHandlers?.keldravine;
  if (!handler) return null;
  return async (message) => {
    const envelope = JSON.parse(await handler.postMessage(JSON.stringify(message)));
    if ("error" in envelope) throw envelope.error;
    return envelope.ok;
  };
}

function transport() {
  const injected = window.__KELDRAVINE_BRIDGE__;
  if (typeof injected === "function") return injected;
  const native = windowTransport();
  if (native) return native;
  return () => Promise.reject("The application bridge is not available");
}

// Undefined values are dropped by JSON.stringify, so a key left undefined arrives as missing.
export function invoke(command, args = {}) {
  return transport()({ kind: "invoke", command, args });
}

export function open(options = {}) {
  return transport()({ kind: "open", options: Object.freeze({ ...options }) });
}

export function save(options = {}) {
  return transport()({ kind: "save", options: Object.freeze({ ...options }) });
}
