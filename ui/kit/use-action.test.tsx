import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { deferred } from "../bridge/fake-bridge";
import { notify } from "./toast";
import { useAction, type ActionOptions } from "./use-action";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function mount<K = true>(options: ActionOptions<K> = {}) {
  const view = renderHook(() => useAction<K>(options));
  return { view, result: () => view.result.current };
}

const settle = () => act(async () => {});

describe("useAction", () => {
  it("is busy, under the name it was given, until the work ends", async () => {
    const m = mount<"save" | "delete">();
    const work = deferred<void>();
    let ended: Promise<boolean> = Promise.resolve(false);
    act(() => {
      ended = m.result().run(() => work.promise, "delete");
    });
    expect(m.result()).toMatchObject({ busy: true, running: "delete" });
    work.resolve();
    await settle();
    expect(m.result()).toMatchObject({ busy: false, running: null, error: null });
    await expect(ended).resolves.toBe(true);
  });

  it.each<{ shown: string; toast: boolean | string | ((name: true | null) => string); error: string | null; toasts: string[] }>([
    { shown: "in place", toast: false, error: "sem rede", toasts: [] },
    { shown: "as a toast", toast: true, error: null, toasts: ["sem rede"] },
    { shown: "as a toast naming the action", toast: "salvar o item", error: null, toasts: ["Não foi possível salvar o item: sem rede"] },
    {
      shown: "as a toast naming the work's action",
      toast: (name) => (name === null ? "enviar" : "outra coisa"),
      error: null,
      toasts: ["Não foi possível enviar: sem rede"],
    },
  ])("shows a failure $shown and tells onError", async ({ toast, error, toasts }) => {
    const toasted = vi.spyOn(notify, "error").mockImplementation(() => undefined);
    const told: unknown[] = [];
    const success = vi.fn();
    const failure = { code: "NETWORK", message: "sem rede" };
    const m = mount({ toast, onSuccess: success, onError: (f) => told.push(f) });
    let ended: Promise<boolean> = Promise.resolve(true);
    await act(async () => {
      ended = m.result().run(() => Promise.reject(failure));
    });
    expect(m.result()).toMatchObject({ busy: false, error });
    expect(toasted.mock.calls.map(([message]) => message)).toEqual(toasts);
    expect(told).toEqual([failure]);
    expect(success).not.toHaveBeenCalled();
    await expect(ended).resolves.toBe(false);
  });

  it("runs onSuccess once the work ended well, and clears the failure shown before", async () => {
    const success = vi.fn();
    const m = mount({ onSuccess: success });
    act(() => m.result().setError("Digite a senha mestra"));
    const work = deferred<void>();
    act(() => void m.result().run(() => work.promise));
    expect(m.result().error).toBeNull();
    expect(success).not.toHaveBeenCalled();
    work.resolve();
    await settle();
    expect(success).toHaveBeenCalledTimes(1);
  });

  it("ignores a second run while one runs, even in the same tick", async () => {
    const m = mount();
    const first = deferred<void>();
    const second = vi.fn(() => Promise.resolve());
    let ignored: Promise<boolean> = Promise.resolve(true);
    act(() => {
      void m.result().run(() => first.promise);
      ignored = m.result().run(second);
    });
    await expect(ignored).resolves.toBe(false);
    expect(second).not.toHaveBeenCalled();
    first.resolve();
    await settle();
    await act(async () => {
      await m.result().run(second);
    });
    expect(second).toHaveBeenCalledTimes(1);
  });

  it("still toasts and calls back when the screen went away during the run", async () => {
    const toasted = vi.spyOn(notify, "error").mockImplementation(() => undefined);
    const told = vi.fn();
    const failing = mount({ toast: true, onError: told });
    const inPlace = mount();
    const works = [deferred<void>(), deferred<void>()];
    act(() => {
      void failing.result().run(() => works[0].promise);
      void inPlace.result().run(() => works[1].promise);
    });
    failing.view.unmount();
    inPlace.view.unmount();
    works[0].reject(new Error("caiu"));
    works[1].reject(new Error("caiu"));
    await settle();
    expect(toasted).toHaveBeenCalledWith("caiu");
    expect(told).toHaveBeenCalledTimes(1);
  });
});
