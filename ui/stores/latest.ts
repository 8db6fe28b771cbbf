/**
 * Orders the answers of overlapping calls: an answer is taken only when no
 * call started after it has already been taken, and `invalidate` makes every
 * call still under way stale (a reset, or a newer value set from elsewhere).
 */
export interface LatestGate {
  /** Starts a call; the returned function, asked when its answer arrives, says whether to take it. */
  begin(): () => boolean;
  invalidate(): void;
}

export function latestGate(): LatestGate {
  let issued = 0;
  let settled = 0;
  return {
    begin() {
      const mine = ++issued;
      return () => {
        if (mine <= settled) return false;
        settled = mine;
        return true;
      };
    },
    invalidate() {
      settled = issued;
    },
  };
}
