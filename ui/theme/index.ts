export { applyTheme, isDarkVariant } from "./apply-theme";
export { color, colorTokens, type ColorRole, type Tone } from "./tokens";
export { contrastRatio, readableInk } from "./contrast";
export { warmFonts } from "./warm-fonts";
