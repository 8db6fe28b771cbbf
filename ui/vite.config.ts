import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { availableParallelism } from "node:os";

// The program embeds one page, one style sheet, its entry script and the
// hashed chunks that screens and dialogs shown after the start load, so the
// build must never copy a public folder or emit loose files.
export default defineConfig({
  plugins: [react()],
  publicDir: false,
  base: "/",
  build: {
    outDir: process.env.TESSARY_UI_OUT_DIR ?? "dist",
    emptyOutDir: true,
    assetsInlineLimit: 100_000_000,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    sourcemap: false,
    rollupOptions: {
      output: {
        entryFileNames: "assets/index-[hash].js",
        chunkFileNames: "assets/chunk-[name]-[hash].js",
        assetFileNames: "assets/index-[hash][extname]",
      },
    },
  },
  server: { port: 1420, strictPort: true },
  test: {
    environment: "jsdom",
    globals: true,
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["**/node_modules/**", "dist/**"],
    setupFiles: ["./kit/test-setup.ts"],
    // One worker per core: the default leaves one core to the main process,
    // which on a two-core machine halves the run for little it does.
    maxWorkers: availableParallelism(),
    // A loaded two-core CI machine runs the rendering tests several times slower than a desk.
    testTimeout: 20_000,
    hookTimeout: 20_000,
  },
});
