import { act, fireEvent, screen } from "@testing-library/react";
import { expect } from "vitest";
import { settle } from "../stores/test-bridge";

/** A field's label and the text typed into it. */
export type Edit = [label: string, value: string];

const shown = () => screen.queryByRole("alert")?.textContent ?? null;

/**
 * A form's refusal `message` is on screen, stays while nothing changes and
 * through `same` (edits that still break its rule), and goes with `fixed`,
 * the edit that corrects it.
 */
export async function expectRefusalUntilCorrected(message: string, same: Edit[], fixed: Edit) {
  const type = ([label, value]: Edit) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
  expect(shown()).toBe(message);
  await act(settle);
  expect(shown()).toBe(message);
  for (const edit of same) {
    type(edit);
    expect(shown()).toBe(message);
  }
  type(fixed);
  expect(shown()).toBeNull();
}
