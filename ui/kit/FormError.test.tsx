import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FormError } from "./FormError";

const scrolled = vi.fn();
beforeEach(() => {
  // jsdom lays nothing out and has no scrollIntoView of its own.
  scrolled.mockReset();
  HTMLElement.prototype.scrollIntoView = scrolled;
});
afterEach(() => {
  cleanup();
  delete (HTMLElement.prototype as { scrollIntoView?: unknown }).scrollIntoView;
});

describe("FormError", () => {
  it("announces each refusal and brings it into view as it appears or changes, and not on a redraw", () => {
    const { rerender } = render(<FormError error={null} />);
    expect(screen.queryByRole("alert")).toBeNull();
    expect(scrolled).not.toHaveBeenCalled();

    rerender(<FormError error="Informe o servidor" />);
    expect(screen.getByRole("alert").textContent).toBe("Informe o servidor");
    expect(scrolled).toHaveBeenCalledTimes(1);
    expect(scrolled).toHaveBeenLastCalledWith({ block: "nearest" });

    rerender(<FormError error="Informe o servidor" />);
    expect(scrolled).toHaveBeenCalledTimes(1);

    // A new try clears the notice first, so the same refusal again is shown again.
    rerender(<FormError error={null} />);
    rerender(<FormError error="Informe o servidor" />);
    rerender(<FormError error="Não foi possível conectar ao banco de dados: recusado" />);
    expect(scrolled).toHaveBeenCalledTimes(3);
    expect(screen.getByRole("alert").textContent).toBe("Não foi possível conectar ao banco de dados: recusado");
  });
});
