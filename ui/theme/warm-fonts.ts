/** A text style as the style sheet draws it: size in pixels, weight, and the family's token. */
interface TextStyle {
  size: number;
  weight: number;
  family: "sans" | "mono";
}

// What the unlocked layout's first screen draws (the sidebar, the items
// header, the tree and the list, the avatars' initials included). A browser
// scenario checks it against the computed styles of that screen, so a change
// to the style sheet that adds a style shows there.
const firstScreenTextStyles: readonly TextStyle[] = [
  { size: 11, weight: 600, family: "mono" },
  { size: 11, weight: 700, family: "sans" },
  { size: 12, weight: 400, family: "sans" },
  { size: 13, weight: 400, family: "sans" },
  { size: 13, weight: 600, family: "sans" },
  { size: 13, weight: 700, family: "sans" },
  { size: 14, weight: 400, family: "sans" },
  { size: 14, weight: 600, family: "sans" },
  { size: 14, weight: 700, family: "sans" },
  { size: 28, weight: 700, family: "sans" },
];

/**
 * Lays a word out in each style, hidden, then takes it away. The engine looks
 * each new font up once, over every installed font, and keeps it: done while
 * the unlock screen waits for the password, that work is not left to the
 * frame that first shows the opened vault.
 */
export function warmFonts(): void {
  const box = document.createElement("div");
  box.className = "ts-visually-hidden";
  box.setAttribute("aria-hidden", "true");
  box.dataset.warmFonts = "";
  for (const { size, weight, family } of firstScreenTextStyles) {
    const word = document.createElement("span");
    word.style.fontFamily = `var(--ts-font-${family})`;
    word.style.fontSize = `${size}px`;
    word.style.fontWeight = String(weight);
    word.textContent = "Aa";
    box.append(word);
  }
  document.body.append(box);
  // Reading a size lays the words out now, in this idle slot.
  void box.getBoundingClientRect();
  box.remove();
}
