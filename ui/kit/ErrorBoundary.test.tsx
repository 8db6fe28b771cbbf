import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { ErrorBoundary } from "./ErrorBoundary";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function Throws(): never {
  throw new URIError("URI malformed");
}

it("shows a Portuguese error with Recarregar instead of a blank window", () => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  const onReload = vi.fn();
  render(
    <ErrorBoundary onReload={onReload}>
      <Throws />
    </ErrorBoundary>,
  );
  expect(screen.getByRole("alert").textContent).toContain("Algo deu errado ao mostrar esta tela.");
  expect(screen.queryByText(/URI malformed/)).toBeNull();
  fireEvent.click(screen.getByRole("button", { name: "Recarregar" }));
  expect(onReload).toHaveBeenCalledTimes(1);
});
