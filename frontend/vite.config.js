import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// The build output is embedded into the executables, so it must not depend on anything outside
// itself: no module preload polyfill (an inline script the page's policy would refuse).
export default defineConfig({
  plugins: [react()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/test/setup.ts"],
    restoreMocks: true,
  },
});
