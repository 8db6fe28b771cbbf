import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { useRefusal } from "./use-refusal";

afterEach(cleanup);

const check = (value: string) => (value === "" ? "Informe o valor" : Number(value) > 2 ? "Até 2" : null);

describe("useRefusal", () => {
  it.each<[string, string, string, string, string | null]>([
    ["a rule's message stays while the same rule fails", "3", "Até 2", "4", "Até 2"],
    ["a rule's message goes once the field is corrected", "3", "Até 2", "1.33", null],
    ["a rule's message goes when another rule fails instead", "3", "Até 2", "", null],
    ["a failed save's message stays on the same values", "1", "Sem conexão", "1", "Sem conexão"],
    ["a failed save's message goes with any edit", "1", "Sem conexão", "1.5", null],
  ])("%s", (_label, refused, message, edited, shown) => {
    const { result, rerender } = renderHook(({ value }) => useRefusal(value, check), { initialProps: { value: refused } });
    expect(result.current.refusal).toBeNull();
    act(() => result.current.refuse(message));
    expect(result.current.refusal).toBe(message);
    rerender({ value: edited });
    expect(result.current.refusal).toBe(shown);
  });

  it("clears on demand and does not come back when the refused values return", () => {
    const { result, rerender } = renderHook(({ value }) => useRefusal(value, check), { initialProps: { value: "3" } });
    act(() => result.current.refuse("Até 2"));
    act(() => result.current.clear());
    rerender({ value: "3" });
    expect(result.current.refusal).toBeNull();
  });
});
