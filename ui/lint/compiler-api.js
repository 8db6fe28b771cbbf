// typescript-eslint parses with TypeScript's JavaScript compiler API, which
// the page's own TypeScript (7, the native compiler) no longer has. This
// package carries TypeScript 6 for it, and points every require("typescript")
// of the lint run at that copy: helpers npm hoists beside the page's
// TypeScript (ts-api-utils) would otherwise load the native one.
import Module, { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const compilerApi = require.resolve("typescript");
const resolve = Module._resolveFilename;
Module._resolveFilename = function (request, ...rest) {
  return request === "typescript" ? compilerApi : resolve.call(this, request, ...rest);
};
