export { applyTheme, isDarkVariant } from "./apply-theme";
export { color, colorTokens, type ColorRole, type Tone } from "./tokens";
