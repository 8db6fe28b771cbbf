import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../theme/index.css";
import { AppRoot } from "./AppRoot";

const element = document.getElementById("root");
if (element) {
  createRoot(element).render(
    <StrictMode>
      <AppRoot />
    </StrictMode>,
  );
}
