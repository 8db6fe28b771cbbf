import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { StartedRoot } from "./StartedRoot";

describe("StartedRoot", () => {
  it("mounts and marks the page as started", () => {
    const { container } = render(<StartedRoot />);
    expect(screen.getByRole("heading").textContent).toBe("Tessary");
    expect(container.querySelector('[data-started="true"]')).not.toBeNull();
  });
});
