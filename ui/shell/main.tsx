import { StrictMode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import "../theme/index.css";
import { ErrorBoundary } from "../kit/ErrorBoundary";
import { statusStore } from "../stores/status";
import { AppRoot } from "./AppRoot";

// The status call leaves before React's first render; the root's own
// refresh then shares it rather than making a second one.
void statusStore.getState().refresh();

const element = document.getElementById("root");
if (element) {
  const root = createRoot(element);
  // Rendered as the script runs, not in a task after it: the engine's first
  // frame then draws the root, instead of drawing the empty page first and
  // the root a frame later.
  flushSync(() =>
    root.render(
      <StrictMode>
        <ErrorBoundary>
          <AppRoot />
        </ErrorBoundary>
      </StrictMode>,
    ),
  );
}
