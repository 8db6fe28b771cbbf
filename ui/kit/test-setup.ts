// The rendering tests' waits (findBy…, waitFor) stop at the first state that
// holds; a loaded two-core CI machine can take well over the library's one
// second to get there (a lazily loaded screen part, the toast area).
import { configure } from "@testing-library/react";
import { afterAll } from "vitest";
import { loadsSettled } from "./lazy";

configure({ asyncUtilTimeout: 10_000 });

// A screen part or library still loading when a file's page is taken down fails
// the whole run, however the file's own tests went.
afterAll(loadsSettled);

// jsdom lays nothing out and has no hit test: nothing lies under a point.
if (typeof document !== "undefined" && !("elementsFromPoint" in document)) {
  Object.defineProperty(document, "elementsFromPoint", { value: () => [] });
}
