import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { TotpCode } from "../api/types";
import { FakeBridge, uninstallBridge } from "../bridge/fake-bridge";
import { notify } from "../kit";
import { initialStatusState, statusStore } from "../stores/status";
import { appStatus, commandCalls, settle } from "../stores/test-bridge";
import { groupCode } from "./item-text";
import { PasswordStrengthLine } from "./parts";
import { TotpBadge } from "./TotpBadge";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  statusStore.setState({ ...initialStatusState });
  vi.restoreAllMocks();
  vi.useRealTimers();
  uninstallBridge();
});

async function tick(seconds = 1) {
  for (let i = 0; i < seconds; i += 1) {
    await act(async () => {
      vi.advanceTimersByTime(1000);
      await settle();
    });
  }
}

/** A bridge answering each totp_codes call with the next entry of `answers` (the last one repeats). */
function codes(answers: (Record<string, TotpCode> | Error)[]) {
  let n = 0;
  return new FakeBridge()
    .answer("totp_codes", () => {
      const answer = answers[Math.min(n, answers.length - 1)];
      n += 1;
      if (answer instanceof Error) throw { code: "X", message: answer.message };
      return answer;
    })
    .answer("copy_field", () => null)
    .install();
}

const ring = () => screen.getByRole("img");
const codeText = () => document.querySelector(".ts-totp-badge-code");

describe("TotpBadge", () => {
  it("counts down from the native answer and asks again when one second is left", async () => {
    const bridge = codes([{ it1: { code: "123456", remaining: 3, period: 30 } }, { it1: { code: "654321", remaining: 30, period: 30 } }]);
    render(<TotpBadge itemId="it1" />);
    await act(settle);
    expect(commandCalls(bridge, "totp_codes").map((c) => c.args)).toStrictEqual([{ ids: ["it1"] }]);
    expect(codeText()!.textContent).toBe("123 456");
    expect(ring().getAttribute("aria-label")).toBe("3 segundos restantes");
    await tick();
    expect(ring().getAttribute("aria-label")).toBe("2 segundos restantes");
    await tick();
    expect(commandCalls(bridge, "totp_codes")).toHaveLength(1);
    await tick();
    expect(commandCalls(bridge, "totp_codes")).toHaveLength(2);
    expect(codeText()!.textContent).toBe("654 321");
    expect(ring().getAttribute("aria-label")).toBe("30 segundos restantes");
  });

  it("turns the ring and the code to danger at five seconds, and draws the arc for the time left", async () => {
    codes([{ it1: { code: "1234567", remaining: 6, period: 30 } }]);
    render(<TotpBadge itemId="it1" />);
    await act(settle);
    const arc = () => ring().querySelectorAll("circle")[1]!;
    const circumference = 2 * Math.PI * 15;
    expect(codeText()!.textContent).toBe("1234 567");
    expect(codeText()!.className).not.toContain("ts-totp-danger");
    expect(Number(arc().getAttribute("stroke-dashoffset"))).toBeCloseTo(circumference * (1 - 6 / 30));
    await tick();
    expect(codeText()!.className).toContain("ts-totp-danger");
    expect(arc().getAttribute("class")).toContain("ts-totp-danger");
    expect(Number(arc().getAttribute("stroke-dashoffset"))).toBeCloseTo(circumference * (1 - 5 / 30));
  });

  it.each([
    ["answers no entry for the item", [{ other: { code: "111111", remaining: 20, period: 30 } }]],
    ["fails", [new Error("Código indisponível")]],
  ])("draws nothing and keeps asking every second when the native side %s", async (_case, answers) => {
    const bridge = codes(answers);
    const view = render(<TotpBadge itemId="it1" />);
    await act(settle);
    expect(view.container.innerHTML).toBe("");
    await tick(3);
    expect(commandCalls(bridge, "totp_codes")).toHaveLength(4);
  });

  it("a failed refresh drops the code shown", async () => {
    const bridge = codes([{ it1: { code: "123456", remaining: 1, period: 30 } }, new Error("x")]);
    const view = render(<TotpBadge itemId="it1" />);
    await act(settle);
    expect(codeText()).not.toBeNull();
    await tick();
    expect(commandCalls(bridge, "totp_codes")).toHaveLength(2);
    expect(view.container.innerHTML).toBe("");
  });

  it("a period of 0 draws an empty arc instead of failing", async () => {
    codes([{ it1: { code: "123456", remaining: 10, period: 0 } }]);
    render(<TotpBadge itemId="it1" />);
    await act(settle);
    const arc = ring().querySelectorAll("circle")[1]!;
    expect(Number(arc.getAttribute("stroke-dashoffset"))).toBeCloseTo(2 * Math.PI * 15);
  });

  it("stops asking once it is gone", async () => {
    const bridge = codes([{}]);
    const view = render(<TotpBadge itemId="it1" />);
    await act(settle);
    view.unmount();
    await tick(3);
    expect(commandCalls(bridge, "totp_codes")).toHaveLength(1);
  });

  it("copies the code through the native side as the field totp", async () => {
    const bridge = codes([{ it1: { code: "123456", remaining: 20, period: 30 } }]);
    const status = appStatus();
    statusStore.setState({ ...initialStatusState, status: { ...status, settings: { ...status.settings, clipboardClearSeconds: 45 } } });
    render(<TotpBadge itemId="it1" />);
    await act(settle);
    const success = vi.spyOn(notify, "success");
    fireEvent.click(screen.getByRole("button", { name: "Copiar código 2FA" }));
    await act(settle);
    expect(commandCalls(bridge, "copy_field").map((c) => c.args)).toStrictEqual([{ id: "it1", field: "totp" }]);
    expect(success).toHaveBeenCalledWith("Código copiado — some da área de transferência em 45 segundos");
  });
});

describe("groupCode", () => {
  it.each([
    ["123456", "123 456"],
    ["1234567", "1234 567"],
    ["12345678", "1234 5678"],
  ])("%s shows as %s", (code, shown) => expect(groupCode(code)).toBe(shown));
});

describe("PasswordStrengthLine", () => {
  it.each([
    ["abc", "Muito fraca · 3 caracteres", "danger", "10%"],
    ["abcdefghijkl", "Fraca · 12 caracteres", "danger", "25%"],
    ["abcdefghijkL", "Razoável · 12 caracteres", "warning", "50%"],
    ["Abcdefghijklmno1!", "Muito forte · 17 caracteres", "success", "100%"],
    ["abcdefghijklmnopq", "Razoável · 17 caracteres", "warning", "50%"],
    ["😀😀😀", "Muito fraca · 6 caracteres", "danger", "10%"],
  ])("%j reads %j in the %s tone, bar at %s", (password, text, tone, width) => {
    const view = render(<PasswordStrengthLine password={password} />);
    const line = view.container.querySelector(".ts-strength-line")!;
    expect(line.textContent).toBe(text);
    expect(line.className).toContain(`ts-strength-${tone}`);
    expect((line.querySelector(".ts-strength-fill") as HTMLElement).style.width).toBe(width);
  });

  it("draws nothing for an empty password", () => {
    const view = render(<PasswordStrengthLine password="" />);
    expect(view.container.innerHTML).toBe("");
  });
});
