// The page's only ways to reach the application: named commands and the native file dialogs.
// The transport is whatever the host injected before this script ran: the window's script
// message handler, or (in browser tests) a stand-in installed as window.__KELDRAVINE_BRIDGE__.
// Screens do not name commands here: they call the typed functions generated into ./commands.ts.

export type BridgeMessage =
  | { kind: "invoke"; command: string; args: Record<string, unknown> }
  | { kind: "open"; options: Readonly<OpenOptions> }
  | { kind: "save"; options: Readonly<SaveOptions> };

export type Transport = (message: BridgeMessage) => Promise<unknown>;

export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface OpenOptions {
  title?: string;
  filters?: FileFilter[];
  multiple?: false;
}

export interface SaveOptions {
  title?: string;
  defaultPath?: string;
  filters?: FileFilter[];
}

declare global {
  interface Window {
    __KELDRAVINE_BRIDGE__?: Transport;
    webkit?: { messageHandlers?: { keldravine?: { postMessage(text: string): Promise<string> } } };
  }
}

function windowTransport(): Transport | null {
  const handler = window.webkit?.messageHandlers?.keldravine;
  if (!handler) return null;
  return async (message) => {
    const envelope = JSON.parse(await handler.postMessage(JSON.stringify(message))) as { ok?: unknown; error?: unknown };
    if ("error" in envelope) throw envelope.error;
    return envelope.ok;
  };
}

function transport(): Transport {
  const injected = window.__KELDRAVINE_BRIDGE__;
  if (typeof injected === "function") return injected;
  const native = windowTransport();
  if (native) return native;
  return () => Promise.reject("The application bridge is not available");
}

// Undefined values are dropped by JSON.stringify, so a key left undefined arrives as missing.
export function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return transport()({ kind: "invoke", command, args }) as Promise<T>;
}

export function open(options: OpenOptions = {}): Promise<string | null> {
  return transport()({ kind: "open", options: Object.freeze({ ...options }) }) as Promise<string | null>;
}

export function save(options: SaveOptions = {}): Promise<string | null> {
  return transport()({ kind: "save", options: Object.freeze({ ...options }) }) as Promise<string | null>;
}

// A failure shown to the user is the command's own text; anything else is shown as its string.
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}
