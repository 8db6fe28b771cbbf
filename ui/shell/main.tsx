import { StrictMode } from "react";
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
  createRoot(element).render(
    <StrictMode>
      <ErrorBoundary>
        <AppRoot />
      </ErrorBoundary>
    </StrictMode>,
  );
}
