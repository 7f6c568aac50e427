import { create } from "zustand";
import { persist } from "zustand/middleware";

export interface SettingsStore {
  autoSave: boolean;
  toggleAutoSave(): void;
}

export const SETTINGS_STORAGE_KEY = "keldravine-settings";

// Stored as {"state":{"autoSave":...},"version":0}; read once at load, written after each change.
export const useSettingsStore = create<SettingsStore>()(
  persist(
    (set, get) => ({
      autoSave: true,
      toggleAutoSave: () => set({ autoSave: !get().autoSave }),
    }),
    {
      name: SETTINGS_STORAGE_KEY,
      // A stored value of the wrong type leaves the default in place.
      merge: (persisted, current) => {
        const stored = (persisted ?? {}) as { autoSave?: unknown };
        return typeof stored.autoSave === "boolean" ? { ...current, autoSave: stored.autoSave } : current;
      },
    },
  ),
);
