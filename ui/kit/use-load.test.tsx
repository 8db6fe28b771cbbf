import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { deferred } from "../bridge/fake-bridge";
import { useLoad, type LoadOptions } from "./use-load";

afterEach(cleanup);

/** Each call to the loader hands out the next pending answer, so a test settles them in any order. */
function answers<T>() {
  const asked: { key: string | null; answer: ReturnType<typeof deferred<T>> }[] = [];
  return {
    asked,
    loaderFor: (key: string | null) => () => {
      const answer = deferred<T>();
      asked.push({ key, answer });
      return answer.promise;
    },
  };
}

function mount<T>(key: string | null, options: LoadOptions<T> = {}) {
  const a = answers<T>();
  const view = renderHook(({ key }) => useLoad(a.loaderFor(key), key, options), { initialProps: { key } });
  return { ...a, view, result: () => view.result.current };
}

const settle = () => act(async () => {});

describe("useLoad", () => {
  it("is loading until the answer comes, then shows it", async () => {
    const m = mount<string>("a");
    expect(m.result()).toMatchObject({ data: null, error: null, loading: true });
    m.asked[0].answer.resolve("A");
    await settle();
    expect(m.result()).toMatchObject({ data: "A", error: null, loading: false });
  });

  it("loads nothing for a null key", async () => {
    const m = mount<string>(null);
    await settle();
    expect(m.asked).toHaveLength(0);
    expect(m.result()).toMatchObject({ data: null, error: null, loading: false });
  });

  it("shows nothing of the old inputs once they change, and drops their late answer", async () => {
    const m = mount<string>("a");
    m.asked[0].answer.resolve("A");
    await settle();
    m.view.rerender({ key: "b" });
    expect(m.result()).toMatchObject({ data: null, loading: true });
    m.view.rerender({ key: "c" });
    m.asked[2].answer.resolve("C");
    m.asked[1].answer.resolve("B");
    await settle();
    expect(m.result()).toMatchObject({ data: "C", loading: false });
  });

  it("keeps what it showed through a reload, and through a failed one beside the failure", async () => {
    const m = mount<string>("a");
    m.asked[0].answer.resolve("A");
    await settle();
    act(() => m.result().reload());
    expect(m.result()).toMatchObject({ data: "A", loading: true });
    m.asked[1].answer.reject({ code: "NETWORK", message: "sem rede" });
    await settle();
    expect(m.result()).toMatchObject({ data: "A", error: "sem rede", loading: false });
    act(() => m.result().reload());
    expect(m.result()).toMatchObject({ error: "sem rede", loading: true });
    m.asked[2].answer.resolve("A2");
    await settle();
    expect(m.result()).toMatchObject({ data: "A2", error: null });
  });

  it("with keep, shows the last answer and failure while other inputs load", async () => {
    const m = mount<string>("a", { keep: true });
    m.asked[0].answer.reject(new Error("falhou"));
    await settle();
    m.view.rerender({ key: "b" });
    expect(m.result()).toMatchObject({ data: null, error: "falhou", loading: true });
    m.asked[1].answer.resolve("B");
    await settle();
    m.view.rerender({ key: "c" });
    expect(m.result()).toMatchObject({ data: "B", error: null, loading: true });
  });

  it("merges each answer with the one shown before", async () => {
    const m = mount<number[]>("a", { keep: true, merge: (shown, fresh) => [...(shown ?? []), ...fresh] });
    m.asked[0].answer.resolve([1]);
    await settle();
    m.view.rerender({ key: "b" });
    m.asked[1].answer.resolve([2]);
    await settle();
    expect(m.result().data).toEqual([1, 2]);
  });

  it("tells onError of a failure still meant for the screen, and of none it dropped", async () => {
    const told: string[] = [];
    const m = mount<string>("a", { onError: (message) => told.push(message) });
    m.view.rerender({ key: "b" });
    m.asked[0].answer.reject(new Error("velha"));
    m.asked[1].answer.reject(new Error("atual"));
    await settle();
    expect(told).toEqual(["atual"]);
    act(() => m.result().reload());
    m.view.unmount();
    m.asked[2].answer.reject(new Error("depois"));
    await settle();
    expect(told).toEqual(["atual"]);
  });

  it("takes edits and a save's answer until the next answer", async () => {
    const m = mount<number>("a");
    act(() => m.result().update((n) => n + 1));
    expect(m.result().data).toBeNull();
    m.asked[0].answer.resolve(1);
    await settle();
    act(() => m.result().update((n) => n + 1));
    expect(m.result().data).toBe(2);
    act(() => m.result().set(5));
    expect(m.result()).toMatchObject({ data: 5, loading: false });
    act(() => m.result().reload());
    m.asked[1].answer.resolve(1);
    await settle();
    expect(m.result().data).toBe(1);
  });
});
