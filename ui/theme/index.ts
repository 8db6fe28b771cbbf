export { applyTheme, isDarkVariant } from "./apply-theme";
export { color, colorTokens, type ColorRole, type Tone } from "./tokens";
export { contrastRatio, readableInk } from "./contrast";
export { firstScreenTextStyles, warmFonts, type TextStyle } from "./warm-fonts";
