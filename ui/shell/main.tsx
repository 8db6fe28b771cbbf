import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../theme/index.css";
import { ErrorBoundary } from "../kit/ErrorBoundary";
import { AppRoot } from "./AppRoot";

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
