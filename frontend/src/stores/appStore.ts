import { create } from "zustand";
import { onBackendLocked, type BackendLock } from "../api/invoke";
import type { EntityResponse, EntityType, Trust, UnlockResult } from "../api/types";
import { failedLoad, LOADED, LOADING, type LoadStatus } from "../components/Loaded";
import * as commands from "../api/commands";

export interface TrustChanges {
  name?: string;
  type?: string;
  state?: string | null;
  effective_date?: string | null;
  is_draft?: boolean;
}

export interface AppState {
  trusts: Trust[];
  currentTrust: Trust | null;
  currentEntities: EntityResponse | null;
  isLoading: boolean;
  sidebarCollapsed: boolean;
  isDarkMode: boolean;
  isLocked: boolean;
  hasPassphrase: boolean;
  isInitialized: boolean;
  lockoutUntil: number | null;
  appLockEnabled: boolean;
  inactivityTimeout: number;
  // Where the last loads of `trusts`, `currentTrust` and `currentEntities` stand; the last two
  // name the trust they were for.
  trustsLoad: LoadStatus;
  trustLoad: TrustLoad | null;
  entitiesLoad: TrustLoad | null;
  // The back end answered that it is locked: the lock screen shows even with the app lock off.
  backendLocked: boolean;
}

export interface TrustLoad {
  id: string;
  status: LoadStatus;
}

export interface AppActions {
  initSecurity(): Promise<void>;
  setPassphrase(passphrase: string): Promise<void>;
  unlock(passphrase: string): Promise<UnlockResult>;
  lock(): Promise<void>;
  changePassphrase(currentPassphrase: string, newPassphrase: string): Promise<void>;
  getRecoveryCodes(): Promise<string[]>;
  exportUnencryptedBackup(outputPath: string): Promise<string>;
  setAppLockEnabled(enabled: boolean): Promise<void>;
  setInactivityTimeout(minutes: number): Promise<void>;
  fetchTrusts(): Promise<void>;
  fetchTrust(id: string): Promise<void>;
  fetchEntities(trustId: string): Promise<void>;
  createTrust(name: string, trustType: string, state: string | null, effectiveDate: string | null): Promise<Trust>;
  updateTrust(id: string, changes: TrustChanges): Promise<void>;
  deleteTrust(id: string): Promise<void>;
  createEntity(entityType: EntityType, trustId: string, name: string, data: Record<string, unknown>): Promise<string>;
  updateEntity(entityType: EntityType, id: string, trustId: string, data: Record<string, unknown>): Promise<void>;
  deleteEntity(entityType: EntityType, id: string, trustId: string): Promise<void>;
  toggleSidebar(): void;
  toggleDarkMode(): void;
  lockedByBackend(lock: BackendLock): void;
}

export type AppStore = AppState & AppActions;

export const initialAppState: AppState = {
  trusts: [],
  currentTrust: null,
  currentEntities: null,
  isLoading: false,
  sidebarCollapsed: false,
  isDarkMode: false,
  isLocked: true,
  hasPassphrase: false,
  isInitialized: false,
  lockoutUntil: null,
  appLockEnabled: true,
  inactivityTimeout: 5,
  trustsLoad: LOADING,
  trustLoad: null,
  entitiesLoad: null,
  backendLocked: false,
};

// The page's clock in whole Unix seconds; the lock screen counts down against the same clock.
export function nowSeconds(): number {
  return Math.floor(Date.now() / 1000);
}

export const useAppStore = create<AppStore>()((set, get) => {
  // Loading actions raise the shared flag for their whole run, whatever the outcome.
  async function loading<T>(work: () => Promise<T>): Promise<T> {
    set({ isLoading: true });
    try {
      return await work();
    } finally {
      set({ isLoading: false });
    }
  }

  // A first load or a retry shows "loading"; a re-read of what is on view keeps it on view.
  function starting(prior: TrustLoad | null, id: string): boolean {
    return prior?.id !== id || prior.status.state !== "loaded";
  }

  async function readTrust(id: string): Promise<void> {
    if (starting(get().trustLoad, id)) set({ trustLoad: { id, status: LOADING } });
    try {
      const trust = await commands.getTrust({ id });
      set({ currentTrust: trust, trustLoad: { id, status: LOADED } });
    } catch (error) {
      set({ trustLoad: { id, status: failedLoad(error) } });
    }
  }

  async function readEntities(trustId: string): Promise<void> {
    if (starting(get().entitiesLoad, trustId)) set({ entitiesLoad: { id: trustId, status: LOADING } });
    try {
      const entities = await commands.getEntities({ trustId });
      set({ currentEntities: entities, entitiesLoad: { id: trustId, status: LOADED } });
    } catch (error) {
      set({ entitiesLoad: { id: trustId, status: failedLoad(error) } });
    }
  }

  // After an entity change: the lists, and the trust, whose terms the back end may have
  // regenerated. A failed re-read leaves the change standing and shows as a failed load.
  async function reloadAfterChange(trustId: string): Promise<void> {
    await readEntities(trustId);
    await readTrust(trustId);
  }

  return {
    ...initialAppState,

    async initSecurity() {
      try {
        const status = await commands.getLockState();
        const appLockEnabled = await commands.getAppLockEnabled();
        const inactivityTimeout = await commands.getInactivityTimeout();
        set({
          hasPassphrase: status.has_passphrase,
          isLocked: status.is_locked,
          lockoutUntil: status.lockout_until,
          appLockEnabled,
          inactivityTimeout,
          isInitialized: true,
        });
      } catch (error) {
        console.error("Failed to init security:", error);
        set({ isInitialized: true });
      }
    },

    setPassphrase(passphrase) {
      return loading(async () => {
        await commands.setPassphrase({ passphrase });
        set({ hasPassphrase: true, isLocked: true });
      });
    },

    async unlock(passphrase) {
      const result = await commands.unlockApp({ passphrase });
      if (result.success) {
        set({ isLocked: false, lockoutUntil: null, backendLocked: false });
      } else if (result.lockout_seconds !== null && result.lockout_seconds > 0) {
        set({ lockoutUntil: nowSeconds() + result.lockout_seconds });
      }
      return result;
    },

    // The page locks first and whatever the answer: the back end sets its own lock before it
    // writes anything, so a failed write (a busy or full disk) must not leave the pages open.
    async lock() {
      set({ isLocked: true });
      try {
        await commands.lockApp();
      } catch (error) {
        console.error("Failed to lock app:", error);
      }
    },

    changePassphrase(currentPassphrase, newPassphrase) {
      return loading(async () => {
        await commands.changePassphrase({ currentPassphrase, newPassphrase });
      });
    },

    async getRecoveryCodes() {
      try {
        return await commands.getRecoveryCodes();
      } catch (error) {
        console.error("Failed to get recovery codes:", error);
        throw error;
      }
    },

    async exportUnencryptedBackup(outputPath) {
      try {
        return await commands.exportUnencryptedBackup({ outputPath });
      } catch (error) {
        console.error("Failed to export unencrypted backup:", error);
        throw error;
      }
    },

    async setAppLockEnabled(enabled) {
      try {
        await commands.setAppLockEnabled({ enabled });
        set(enabled ? { appLockEnabled: true } : { appLockEnabled: false, isLocked: false });
      } catch (error) {
        console.error("Failed to set app lock enabled:", error);
        throw error;
      }
    },

    async setInactivityTimeout(minutes) {
      try {
        await commands.setInactivityTimeout({ minutes });
        set({ inactivityTimeout: minutes });
      } catch (error) {
        console.error("Failed to set inactivity timeout:", error);
        throw error;
      }
    },

    async fetchTrusts() {
      try {
        await loading(async () => set({ trusts: await commands.getTrusts(), trustsLoad: LOADED }));
      } catch (error) {
        set({ trustsLoad: failedLoad(error) });
      }
    },

    fetchTrust(id) {
      return loading(() => readTrust(id));
    },

    fetchEntities(trustId) {
      return loading(() => readEntities(trustId));
    },

    createTrust(name, trustType, state, effectiveDate) {
      return loading(async () => {
        const trust = await commands.createTrust({ name, trustType, state, effectiveDate });
        set({ trusts: [...get().trusts, trust] });
        return trust;
      });
    },

    async updateTrust(id, changes) {
      try {
        await loading(async () => {
          const trust = await commands.updateTrust({
            id,
            name: changes.name ?? null,
            trustType: changes.type ?? null,
            state: changes.state ?? null,
            effectiveDate: changes.effective_date ?? null,
            isDraft: changes.is_draft ?? null,
          });
          set({ trusts: get().trusts.map((t) => (t.id === id ? trust : t)), currentTrust: trust });
        });
      } catch (error) {
        // The caller says it where the edit is.
        console.error("Failed to update trust:", error);
        throw error;
      }
    },

    async deleteTrust(id) {
      try {
        await loading(async () => {
          await commands.deleteTrust({ id });
          await get().fetchTrusts();
        });
      } catch {
        // dropped
      }
    },

    createEntity(entityType, trustId, name, data) {
      return loading(async () => {
        const id = await commands.createEntity({ entityType, trustId, name, data });
        await reloadAfterChange(trustId);
        return id;
      });
    },

    updateEntity(entityType, id, trustId, data) {
      return loading(async () => {
        await commands.updateEntity({ entityType, id, trustId, data });
        await reloadAfterChange(trustId);
      });
    },

    deleteEntity(entityType, id, trustId) {
      return loading(async () => {
        await commands.deleteEntity({ entityType, id, trustId });
        await reloadAfterChange(trustId);
      });
    },

    toggleSidebar() {
      set({ sidebarCollapsed: !get().sidebarCollapsed });
    },

    toggleDarkMode() {
      set({ isDarkMode: !get().isDarkMode });
    },

    lockedByBackend({ lockoutSeconds }) {
      set({
        isLocked: true,
        backendLocked: true,
        lockoutUntil: lockoutSeconds !== null ? nowSeconds() + lockoutSeconds : get().lockoutUntil,
      });
    },
  };
});

// Every command's answer passes the transport: one that says the back end is locked or locked
// out sends the page to the lock screen, whichever screen made the call.
onBackendLocked((lock) => useAppStore.getState().lockedByBackend(lock));
