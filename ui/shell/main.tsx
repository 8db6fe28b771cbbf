import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../theme/index.css";
import { StartedRoot } from "./StartedRoot";

const element = document.getElementById("root");
if (element) {
  createRoot(element).render(
    <StrictMode>
      <StartedRoot />
    </StrictMode>,
  );
}
