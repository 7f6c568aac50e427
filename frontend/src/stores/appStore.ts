import { create } from "zustand";
import * as commands from "../api/commands";
import type { EntityResponse, EntityType, Trust, UnlockResult } from "../api/types";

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

  // The entity lists are reloaded after every change; a failed reload leaves the change standing.
  async function reloadEntities(trustId: string): Promise<void> {
    try {
      const entities = await commands.getEntities({ trustId });
      set({ currentEntities: entities });
    } catch {
      // dropped: the screen keeps what it showed
    }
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
        set({ isLocked: false, lockoutUntil: null });
      } else if (result.lockout_seconds !== null && result.lockout_seconds > 0) {
        set({ lockoutUntil: nowSeconds() + result.lockout_seconds });
      }
      return result;
    },

    async lock() {
      try {
        await commands.lockApp();
        set({ isLocked: true });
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
        await loading(async () => set({ trusts: await commands.getTrusts() }));
      } catch {
        // dropped
      }
    },

    async fetchTrust(id) {
      try {
        await loading(async () => set({ currentTrust: await commands.getTrust({ id }) }));
      } catch {
        // dropped
      }
    },

    async fetchEntities(trustId) {
      try {
        await loading(async () => set({ currentEntities: await commands.getEntities({ trustId }) }));
      } catch {
        // dropped
      }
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
      } catch {
        // dropped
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
        await reloadEntities(trustId);
        return id;
      });
    },

    updateEntity(entityType, id, trustId, data) {
      return loading(async () => {
        await commands.updateEntity({ entityType, id, trustId, data });
        await reloadEntities(trustId);
      });
    },

    deleteEntity(entityType, id, trustId) {
      return loading(async () => {
        await commands.deleteEntity({ entityType, id, trustId });
        await reloadEntities(trustId);
      });
    },

    toggleSidebar() {
      set({ sidebarCollapsed: !get().sidebarCollapsed });
    },

    toggleDarkMode() {
      set({ isDarkMode: !get().isDarkMode });
    },
  };
});
