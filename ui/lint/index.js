// The lint's plugins and configurations, loaded after the compiler API is in place (imports run in order).
import "./compiler-api.js";
export { default as js } from "@eslint/js";
export { default as globals } from "globals";
export { default as reactHooks } from "eslint-plugin-react-hooks";
export { default as tseslint } from "typescript-eslint";
