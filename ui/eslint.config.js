// The page's lint: the recommended JavaScript and typescript-eslint rules and
// React's hooks rules, over the page, its tests and its browser scenarios.
import { globals, js, reactHooks, tseslint } from "tessary-ui-lint";

export default tseslint.config(
  { ignores: ["dist/", "lint/node_modules/"] },
  js.configs.recommended,
  tseslint.configs.recommended,
  reactHooks.configs.flat.recommended,
  {
    languageOptions: { globals: { ...globals.browser } },
    rules: {
      // An unused argument may name what a callback receives; a leading _ says it is unused.
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_", caughtErrors: "none" }],
      // Screens load through the kit's useLoad, reset by a key or derive
      // their state, rather than set it while an effect runs.
      "react-hooks/set-state-in-effect": "error",
      // A form speaks through its own Portuguese messages: the browser's
      // validation bubbles are English and would block the form's rules.
      "no-restricted-syntax": [
        "error",
        {
          selector: "JSXOpeningElement[name.name='form']:not(:has(JSXAttribute[name.name='noValidate']))",
          message: "Give every <form> noValidate and check its fields with the form's own messages.",
        },
      ],
    },
  },
  // The page's folders in layers: bridge, api, theme and validation at the
  // bottom; the kit (controls that know no store, no command and no screen);
  // the stores; shared/ (pieces several screens use); the screens. Each
  // imports only lower ones, so a kit piece can be used anywhere.
  {
    files: ["bridge/**", "api/**", "theme/**", "validation/**"],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: [
            {
              regex: "^\\.\\./(?!(api|bridge|theme|validation)(/|$))",
              message: "The bottom layers (bridge, api, theme, validation) import nothing above them.",
            },
          ],
        },
      ],
    },
  },
  {
    files: ["kit/**"],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: [
            {
              regex: "^\\.\\./(?!(bridge/(errors|fake-bridge)|api/types|theme/[\\w.-]+)$)",
              message: "The kit knows no store, command or screen: a piece that needs one belongs in shared/.",
            },
          ],
        },
      ],
    },
  },
  {
    files: ["stores/**"],
    rules: {
      "no-restricted-imports": [
        "error",
        { patterns: [{ regex: "^\\.\\./(?!(api|bridge|kit|theme|validation)/)", message: "A store reads no screen and no shared/ piece." }] },
      ],
    },
  },
  {
    files: ["shared/**"],
    rules: {
      "no-restricted-imports": [
        "error",
        { patterns: [{ regex: "^\\.\\./(?!(api|bridge|kit|stores|theme|validation)(/|$))", message: "A shared piece imports no screen's folder." }] },
      ],
    },
  },
  {
    files: ["e2e/**", "scripts/**", "lint/**", "*.config.*"],
    languageOptions: { globals: { ...globals.node } },
  },
);
