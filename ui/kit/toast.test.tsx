import { act, cleanup, render, screen } from "@testing-library/react";
import { ToastArea, loadToasts, notify } from "./toast";

// The toast library loads on first use; loaded once here, a slow first import
// on a busy machine cannot outlast a test's wait for a toast.
beforeAll(() => loadToasts());

afterEach(() => {
  act(() => notify.dismissAll());
  cleanup();
  vi.useRealTimers();
});

const visible = () => document.querySelectorAll('[data-sonner-toast][data-visible="true"]').length;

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

  it("shows at most three at once, the newest ones", async () => {
    render(<ToastArea />);
    act(() => {
      for (let i = 1; i <= 5; i++) notify.info(`Aviso ${i}`);
    });
    await screen.findByText("Aviso 5");
    expect(visible()).toBe(3);
    expect(screen.getByText("Aviso 5")).toBeTruthy();
  });

  it("closes after four seconds, not before", async () => {
    vi.useFakeTimers();
    render(<ToastArea />);
    act(() => {
      notify.success("Salvo");
    });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(3900);
    });
    expect(screen.queryByText("Salvo")).toBeTruthy();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1000);
    });
    expect(screen.queryByText("Salvo")).toBeNull();
  });

  it("waits while the window is hidden", async () => {
    vi.useFakeTimers();
    render(<ToastArea />);
    act(() => setHidden(true));
    act(() => {
      notify.error("Falhou");
    });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(10000);
    });
    expect(screen.queryByText("Falhou")).toBeTruthy();
    act(() => setHidden(false));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(5000);
    });
    expect(screen.queryByText("Falhou")).toBeNull();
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
