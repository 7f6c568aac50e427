// The page's only ways to reach the application: named commands and the native file dialogs.
// The transport is whatever the host injected before this script ran: the window's script
// message handler, or (in browser tests) a stand-in installed as window.__KELDRAVINE_BRIDGE__.
// Screens do not name commands here: they call the typed functions generated into ./commands.ts.

export type BridgeMessage =
  | { kind: "invoke"; command: string; args: Record<string, unknown> }
  | { kind: "open"; options: Readonly<OpenOptions> }
  | { kind: "save"; options: Readonly<SaveOptions> }
  | { kind: "close"; dropped: { what: string; error: string }[] };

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

// What the back end answers when it is locked or locked out, in its own words. Only these count:
// any other failure, however it reads, leaves the page where it is.
const LOCKED_TEXTS = new Set([
  "App must be unlocked to export",
  "App must be unlocked to export unencrypted backup",
  "App must be unlocked to change the app lock",
  "Recovery codes can only be renewed while unlocked",
]);
const LOCKOUT_TEXT = /^Too many failed attempts\. Try again in (\d+):([0-5]\d)$/;

export interface BackendLock {
  // Seconds left of a lockout, or null for a plain lock.
  lockoutSeconds: number | null;
}

export function backendLock(error: unknown): BackendLock | null {
  if (typeof error !== "string") return null;
  if (LOCKED_TEXTS.has(error)) return { lockoutSeconds: null };
  const lockout = LOCKOUT_TEXT.exec(error);
  return lockout ? { lockoutSeconds: Number(lockout[1]) * 60 + Number(lockout[2]) } : null;
}

let lockListener: ((lock: BackendLock) => void) | null = null;

// The application store listens here, so that every call, whoever makes it, is seen.
export function onBackendLocked(listener: ((lock: BackendLock) => void) | null): void {
  lockListener = listener;
}

// Undefined values are dropped by JSON.stringify, so a key left undefined arrives as missing.
export async function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return (await transport()({ kind: "invoke", command, args })) as T;
  } catch (error) {
    const lock = backendLock(error);
    if (lock) lockListener?.(lock);
    throw error;
  }
}

export function open(options: OpenOptions = {}): Promise<string | null> {
  return transport()({ kind: "open", options: Object.freeze({ ...options }) }) as Promise<string | null>;
}

export function save(options: SaveOptions = {}): Promise<string | null> {
  return transport()({ kind: "save", options: Object.freeze({ ...options }) }) as Promise<string | null>;
}

/** Asks the window to close; `dropped` names the saves the user chose to close without. */
export function closeWindow(dropped: { what: string; error: string }[] = []): Promise<unknown> {
  return transport()({ kind: "close", dropped });
}

// A failure shown to the user is the command's own text; anything else is shown as its string.
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}
