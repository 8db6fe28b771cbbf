import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { Suspense, useState } from "react";
import { lazyComponent, lazyModule, loadsSettled, type LazyComponent } from "./lazy";

afterEach(cleanup);

function Counter({ label }: { label: string }) {
  const [count, setCount] = useState(0);
  return <button onClick={() => setCount(count + 1)}>{`${label} ${count}`}</button>;
}

/** Everything the container showed, commit by commit. */
function shownOver(container: HTMLElement): string[] {
  const shown: string[] = [];
  new MutationObserver(() => shown.push(container.textContent ?? "")).observe(container, { subtree: true, childList: true, characterData: true });
  return shown;
}

function Screen({ Component, label }: { Component: LazyComponent<{ label: string }>; label: string }) {
  return (
    <Suspense fallback={<p>Carregando</p>}>
      <Component label={label} />
    </Suspense>
  );
}

describe("lazyComponent", () => {
  it("renders preloaded code in its first commit: no fallback holds it back", async () => {
    const Lazy = lazyComponent(() => Promise.resolve(Counter));
    await Lazy.preload();
    const container = document.createElement("div");
    const shown = shownOver(container);
    render(<Screen Component={Lazy} label="Itens" />, { container });
    expect(container.textContent).toBe("Itens 0");
    await act(async () => undefined);
    expect(shown).not.toContain("Carregando");
  });

  it("shows the fallback until the code comes, then keeps that instance's state through later renders", async () => {
    let arrive!: (c: typeof Counter) => void;
    const Lazy = lazyComponent(() => new Promise<typeof Counter>((resolve) => (arrive = resolve)));
    const { rerender } = render(<Screen Component={Lazy} label="Itens" />);
    expect(screen.getByText("Carregando")).toBeTruthy();
    await act(async () => arrive(Counter));
    await screen.findByText("Itens 0");
    fireEvent.click(screen.getByText("Itens 0"));
    rerender(<Screen Component={Lazy} label="Pasta" />);
    expect(screen.getByRole("button").textContent).toBe("Pasta 1");
  });

  it("forgets a failed load, so the next preload tries again", async () => {
    const load = vi.fn().mockRejectedValueOnce(new Error("rede")).mockResolvedValueOnce(Counter);
    const Lazy = lazyComponent<{ label: string }>(load);
    await expect(Lazy.preload()).rejects.toThrow("rede");
    await Lazy.preload();
    render(<Screen Component={Lazy} label="Itens" />);
    expect(screen.getByRole("button").textContent).toBe("Itens 0");
    expect(load).toHaveBeenCalledTimes(2);
  });
});

describe("lazyModule", () => {
  it("loads once, is at hand once here, and forgets a failed load", async () => {
    const module = { name: "checks" };
    const load = vi.fn().mockRejectedValueOnce(new Error("rede")).mockResolvedValue(module);
    const code = lazyModule(load);
    await expect(code.load()).rejects.toThrow("rede");
    expect(code.loaded()).toBeUndefined();
    const [first, second] = await Promise.all([code.load(), code.load()]);
    expect(first).toBe(module);
    expect(second).toBe(module);
    expect(code.loaded()).toBe(module);
    expect(load).toHaveBeenCalledTimes(2);
  });

  it("settles its waiters only once no load is under way, failed ones and ones begun meanwhile included", async () => {
    const arrivals: { resolve: (v: string) => void; reject: (e: Error) => void }[] = [];
    const pending = () => new Promise<string>((resolve, reject) => arrivals.push({ resolve, reject }));
    const first = lazyModule(pending);
    const second = lazyModule(pending);
    void first.load();
    second.load().catch(() => undefined);
    let settled = false;
    void loadsSettled().then(() => (settled = true));
    arrivals[1]!.reject(new Error("rede"));
    await Promise.resolve();
    const third = lazyModule(pending);
    void third.load();
    arrivals[0]!.resolve("a");
    await new Promise((r) => setTimeout(r, 0));
    expect(settled).toBe(false);
    arrivals[2]!.resolve("c");
    await new Promise((r) => setTimeout(r, 0));
    expect(settled).toBe(true);
  });
});
