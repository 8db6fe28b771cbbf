import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { ToastArea, loadToasts, notify, useToastPage } from "./toast";

// The toast library loads on first use; loaded once here, a slow first import
// on a busy machine cannot outlast a test's wait for a toast.
beforeAll(() => loadToasts());

afterEach(() => {
  act(() => notify.dismissAll());
  cleanup();
  vi.useRealTimers();
});

// The library closes a toast on the next frame: frames are faked with the clock.
const fakeClock = () =>
  vi.useFakeTimers({
    toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date", "requestAnimationFrame", "cancelAnimationFrame"],
  });
// Small steps, each in its own act: a close runs over several frames and renders.
async function wait(ms: number) {
  for (let done = 0; done < ms; done += 100) {
    await act(async () => {
      await vi.advanceTimersByTimeAsync(Math.min(100, ms - done));
    });
  }
}
const pointerTo = (target: Element) => act(() => void target.dispatchEvent(new MouseEvent("pointermove", { bubbles: true })));
const pointerOut = (from: Element) => act(() => void from.dispatchEvent(new MouseEvent("pointerout", { bubbles: true, relatedTarget: null })));
const toastBox = (text: string) => screen.getByText(text).closest(".ts-toast")!;

function setHidden(hidden: boolean) {
  Object.defineProperty(document, "hidden", { configurable: true, get: () => hidden });
  document.dispatchEvent(new Event("visibilitychange"));
}

describe("toasts", () => {
  it("shows a toast asked for before the toast area was in", async () => {
    act(() => notify.warning("Antes da área"));
    render(<ToastArea />);
    expect(await screen.findByText("Antes da área")).toBeTruthy();
  });

  it("shows one at a time, the newest, and the one before again once it is closed", async () => {
    render(<ToastArea />);
    act(() => {
      for (let i = 1; i <= 3; i++) notify.info(`Aviso ${i}`);
    });
    await screen.findByText("Aviso 3");
    const shown = () => [...document.querySelectorAll(".ts-toast")].filter((t) => getComputedStyle(t).opacity !== "0").map((t) => t.textContent);
    await waitFor(() => expect(shown()).toEqual(["Aviso 3"]));
    act(() => toastBox("Aviso 3").querySelector<HTMLButtonElement>('button[aria-label="Fechar notificação"]')!.click());
    await waitFor(() => expect(shown()).toEqual(["Aviso 2"]));
  });

  it("runs a toast's action once on its press and closes the toast", async () => {
    fakeClock();
    const undone = vi.fn();
    render(<ToastArea />);
    act(() => notify.undoable("Movido para a lixeira", { label: "Desfazer", run: undone }));
    await wait(100);
    act(() => screen.getByRole("button", { name: "Desfazer" }).click());
    expect(undone).toHaveBeenCalledTimes(1);
    await wait(500);
    expect(screen.queryByText("Movido para a lixeira")).toBeNull();
  });

  it("closes after four seconds, not before", async () => {
    fakeClock();
    render(<ToastArea />);
    act(() => {
      notify.success("Salvo");
    });
    await wait(3900);
    expect(screen.queryByText("Salvo")).toBeTruthy();
    await wait(1000);
    expect(screen.queryByText("Salvo")).toBeNull();
  });

  it("waits while the window is hidden", async () => {
    fakeClock();
    render(<ToastArea />);
    act(() => setHidden(true));
    act(() => {
      notify.error("Falhou");
    });
    await wait(10000);
    expect(screen.queryByText("Falhou")).toBeTruthy();
    act(() => setHidden(false));
    await wait(9000);
    expect(screen.queryByText("Falhou")).toBeNull();
  });

  it("keeps a failure eight seconds, and while the pointer rests on it", async () => {
    fakeClock();
    render(<ToastArea />);
    act(() => {
      notify.error("Não foi possível procurar atualizações");
      notify.success("Salvo");
    });
    // The failure waits behind "Salvo" and counts its eight seconds once it shows.
    await wait(5000);
    expect(screen.queryByText("Salvo")).toBeNull();
    const box = toastBox("Não foi possível procurar atualizações");
    pointerTo(box);
    await wait(60_000);
    expect(screen.queryByText("Não foi possível procurar atualizações")).toBeTruthy();
    pointerOut(box);
    await wait(6900);
    expect(screen.queryByText("Não foi possível procurar atualizações")).toBeTruthy();
    await wait(400);
    expect(screen.queryByText("Não foi possível procurar atualizações")).toBeNull();
  });

  it("lets the next toast go although a press on the last one ended elsewhere", async () => {
    fakeClock();
    render(<ToastArea />);
    act(() => notify.info("Primeiro"));
    await wait(100);
    const box = toastBox("Primeiro");
    // Pressed on the toast area (as the start of a swipe), let go outside it.
    act(() => void box.closest(".ts-toaster")!.dispatchEvent(new MouseEvent("pointerdown", { bubbles: true })));
    act(() => void document.body.dispatchEvent(new MouseEvent("pointerup", { bubbles: true })));
    act(() => screen.getByRole("button", { name: "Fechar notificação" }).click());
    await wait(500);
    act(() => notify.info("Segundo"));
    await wait(4300);
    expect(screen.queryByText("Segundo")).toBeNull();
  });

  it("closes the toasts of a page when another page opens", async () => {
    fakeClock();
    function Page({ name }: { name: string }) {
      useToastPage(name);
      return <ToastArea />;
    }
    const { rerender } = render(<Page name="admin-policies" />);
    act(() => notify.success("Política salva"));
    await wait(100);
    expect(screen.getByText("Política salva")).toBeTruthy();
    rerender(<Page name="admin-sso" />);
    await wait(300);
    expect(screen.queryByText("Política salva")).toBeNull();
    act(() => notify.success("SSO salvo"));
    await wait(300);
    expect(screen.getByText("SSO salvo")).toBeTruthy();
  });

  it("has a Portuguese close button on each toast", async () => {
    render(<ToastArea />);
    act(() => {
      notify.warning("Atenção");
    });
    await screen.findByText("Atenção");
    expect(screen.getAllByRole("button", { name: "Fechar notificação" })).toHaveLength(1);
  });
});

describe("a toast's action happens when pressed", () => {
  const undoButton = () => screen.queryByRole("button", { name: "Desfazer" });
  const press = (target: Element, type: string) => act(() => void target.dispatchEvent(new MouseEvent(type, { bubbles: true })));

  it("counts a toast's time from when it is drawn, not from when it was asked for", async () => {
    fakeClock();
    // Asked for while the toast area is not in yet (a busy first start).
    act(() => notify.success("Kit de recuperação salvo"));
    await wait(5000);
    render(<ToastArea />);
    await wait(200);
    expect(screen.queryByText("Kit de recuperação salvo")).toBeTruthy();
    await wait(3600);
    expect(screen.queryByText("Kit de recuperação salvo")).toBeTruthy();
    await wait(1000);
    expect(screen.queryByText("Kit de recuperação salvo")).toBeNull();
  });

  it("keeps a toast with Desfazer eight seconds, and runs the action pressed at the seventh", async () => {
    fakeClock();
    const undone = vi.fn();
    render(<ToastArea />);
    act(() => notify.undoable("Movido para a lixeira", { label: "Desfazer", run: undone }));
    await wait(7000);
    act(() => undoButton()!.click());
    expect(undone).toHaveBeenCalledTimes(1);
  });

  it("is not closed under a press that began before its time ran out", async () => {
    fakeClock();
    const undone = vi.fn();
    render(<ToastArea />);
    act(() => notify.undoable("Movido para a lixeira", { label: "Desfazer", run: undone }));
    await wait(7900);
    // The pointer already lay there: the press is its first word.
    const button = undoButton()!;
    // The library captures the pointer on a press; jsdom has no pointer capture.
    Object.assign(button, { setPointerCapture: () => undefined });
    press(button, "pointerdown");
    await wait(400);
    press(button, "pointerup");
    act(() => undoButton()?.click());
    expect(undone).toHaveBeenCalledTimes(1);
  });

  it("lets no newer toast take the place of the one under the pointer until the pointer leaves it", async () => {
    fakeClock();
    const undone = vi.fn();
    render(<ToastArea />);
    act(() => notify.undoable("Movido para a lixeira", { label: "Desfazer", run: undone }));
    await wait(300);
    const box = toastBox("Movido para a lixeira");
    pointerTo(box);
    act(() => notify.info("Sincronizado"));
    await wait(600);
    // Not drawn yet: in front, it would have hidden the toast being aimed at.
    expect(screen.queryByText("Sincronizado")).toBeNull();
    act(() => undoButton()!.click());
    expect(undone).toHaveBeenCalledTimes(1);
    await wait(600);
    expect(screen.getByText("Sincronizado")).toBeTruthy();
  });
});
