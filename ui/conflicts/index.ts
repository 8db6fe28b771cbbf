export { ConflictsView, ConflictSideCard } from "./ConflictsView";
export { conflictDifferences } from "./differences";
