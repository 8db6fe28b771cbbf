// Text cleaning shared by the schemas. "White space" is Unicode's White_Space
// property, the same set the native side trims, so both sides agree on what a
// typed value becomes (JavaScript's own trim() differs on U+0085 and U+FEFF).

const leadingOrTrailing = /^\p{White_Space}+|\p{White_Space}+$/gu;
const anyWhiteSpaceOrHyphen = /[\p{White_Space}-]/gu;

export function trimWhiteSpace(text: string): string {
  return text.replace(leadingOrTrailing, "");
}

export function stripSpacesAndHyphens(text: string): string {
  return text.replace(anyWhiteSpaceOrHyphen, "");
}

/** Length in Unicode scalar values: an emoji outside the basic plane counts once. */
export function scalarLength(text: string): number {
  let count = 0;
  for (const _ of text) count += 1;
  return count;
}
