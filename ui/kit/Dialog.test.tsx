import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { StrictMode, useState } from "react";
import { Dialog } from "./Dialog";
import { openDialogCount } from "./dialog-stack";

afterEach(cleanup);

function Nested({ startInner = false, onOuterClose }: { startInner?: boolean; onOuterClose?: () => void }) {
  const [outer, setOuter] = useState(startInner);
  const [inner, setInner] = useState(startInner);
  return (
    <>
      <button onClick={() => setOuter(true)}>Abrir</button>
      <Dialog
        open={outer}
        onClose={() => {
          onOuterClose?.();
          setOuter(false);
        }}
        title="Externo"
        footer={<button onClick={() => setInner(true)}>Abrir interno</button>}
      >
        <input aria-label="Primeiro" />
        <Dialog open={inner} onClose={() => setInner(false)} title="Interno">
          <input aria-label="Campo interno" autoFocus />
        </Dialog>
      </Dialog>
    </>
  );
}

const dialogNames = () => screen.queryAllByRole("dialog").map((d) => d.getAttribute("aria-labelledby") && d.textContent?.slice(0, 7));
const escape = () => fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });

describe("Dialog stack", () => {
  it("Escape closes only the topmost dialog, then the next", () => {
    render(<Nested />);
    fireEvent.click(screen.getByText("Abrir"));
    fireEvent.click(screen.getByText("Abrir interno"));
    expect(screen.getAllByRole("dialog")).toHaveLength(2);
    escape();
    expect(screen.getAllByRole("dialog")).toHaveLength(1);
    expect(screen.getByRole("dialog", { name: "Externo" })).toBeTruthy();
    escape();
    expect(screen.queryAllByRole("dialog")).toHaveLength(0);
    expect(openDialogCount()).toBe(0);
  });

  it("a child dialog opened together with its parent still ranks on top", () => {
    render(
      <StrictMode>
        <Nested startInner />
      </StrictMode>,
    );
    escape();
    expect(dialogNames()).toHaveLength(1);
    expect(screen.getByRole("dialog", { name: "Externo" })).toBeTruthy();
  });

  it("leaves Escape to a control that handled it", () => {
    const onClose = vi.fn();
    render(
      <Dialog open onClose={onClose} title="T">
        <input aria-label="Busca" onKeyDown={(e) => e.key === "Escape" && e.preventDefault()} />
      </Dialog>,
    );
    fireEvent.keyDown(screen.getByLabelText("Busca"), { key: "Escape" });
    expect(onClose).not.toHaveBeenCalled();
  });

  it("is modal and named by its title", () => {
    render(<Dialog open onClose={() => {}} title="Excluir item" />);
    const dialog = screen.getByRole("dialog", { name: "Excluir item" });
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    expect(screen.getByRole("button", { name: "Fechar" })).toBeTruthy();
  });
});

describe("Dialog focus", () => {
  it("moves focus in, keeps Tab inside and gives focus back to the opener", () => {
    render(<Nested />);
    const opener = screen.getByText("Abrir");
    opener.focus();
    fireEvent.click(opener);
    const panel = screen.getByRole("dialog");
    expect(panel.contains(document.activeElement)).toBe(true);

    const close = screen.getByRole("button", { name: "Fechar" });
    const first = screen.getByLabelText("Primeiro");
    const last = screen.getByText("Abrir interno");
    last.focus();
    fireEvent.keyDown(last, { key: "Tab" });
    expect(document.activeElement).toBe(close);
    fireEvent.keyDown(close, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(last);
    // Focus that strayed outside is pulled back in.
    opener.focus();
    fireEvent.keyDown(opener, { key: "Tab" });
    expect(document.activeElement).toBe(close);
    first.focus();

    escape();
    expect(document.activeElement).toBe(opener);
  });

  it("a nested dialog gives focus back to its opener inside the outer dialog", () => {
    render(<Nested />);
    fireEvent.click(screen.getByText("Abrir"));
    const innerOpener = screen.getByText("Abrir interno");
    innerOpener.focus();
    fireEvent.click(innerOpener);
    expect(document.activeElement).toBe(screen.getByLabelText("Campo interno"));
    escape();
    expect(document.activeElement).toBe(innerOpener);
  });

  it("focuses the panel when nothing inside can take focus", () => {
    render(<Dialog open onClose={() => {}} title="Vazio" />);
    const panel = screen.getByRole("dialog");
    expect(panel.contains(document.activeElement)).toBe(true);
  });
});

describe("Dialog closing", () => {
  it("closes on a press on the backdrop, not on one that starts in the panel", () => {
    const onClose = vi.fn();
    render(<Dialog open onClose={onClose} title="T" />);
    const panel = screen.getByRole("dialog");
    const backdrop = panel.parentElement!;
    fireEvent.mouseDown(panel);
    fireEvent.mouseUp(backdrop);
    fireEvent.click(backdrop);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(backdrop);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["Escape", () => escape()],
    ["backdrop", () => fireEvent.mouseDown(screen.getByRole("dialog", { name: "Código" }).parentElement!)],
    ["close button", () => fireEvent.click(screen.getByRole("button", { name: "Fechar" }))],
  ])("a guarded dialog asks before closing (%s)", (_how, act) => {
    const onClose = vi.fn();
    render(
      <Dialog open onClose={onClose} title="Código" guardClose>
        ABCD-1234
      </Dialog>,
    );
    act();
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByRole("dialog", { name: "Fechar sem guardar?" })).toBeTruthy();
    // Escape answers the question, not the dialog below it.
    escape();
    expect(screen.queryByRole("dialog", { name: "Fechar sem guardar?" })).toBeNull();
    expect(screen.getByRole("dialog", { name: "Código" })).toBeTruthy();
    expect(onClose).not.toHaveBeenCalled();

    act();
    fireEvent.click(screen.getByRole("button", { name: "Fechar mesmo assim" }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("once the secret is kept, closes without asking", () => {
    const onClose = vi.fn();
    const { rerender } = render(<Dialog open onClose={onClose} title="Código" guardClose />);
    rerender(<Dialog open onClose={onClose} title="Código" guardClose={false} />);
    escape();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("Voltar keeps the guarded dialog open", () => {
    const onClose = vi.fn();
    render(<Dialog open onClose={onClose} title="Código" guardClose />);
    escape();
    act(() => screen.getByRole("button", { name: "Voltar" }).click());
    expect(screen.getAllByRole("dialog")).toHaveLength(1);
    expect(onClose).not.toHaveBeenCalled();
  });

  it("without closeAnyway the guard only explains and leads back", () => {
    const onClose = vi.fn();
    render(<Dialog open onClose={onClose} title="Código" guardClose closeAnyway={false} guardText="Copie antes." />);
    escape();
    const ask = screen.getByRole("dialog", { name: "Ainda não dá para fechar" });
    expect(ask.textContent).toContain("Copie antes.");
    expect(screen.queryByRole("button", { name: "Fechar mesmo assim" })).toBeNull();
    escape();
    expect(screen.getAllByRole("dialog")).toHaveLength(1);
    expect(onClose).not.toHaveBeenCalled();
  });

  it.each([
    ["closing allowed", true, "Fechar sem guardar?", ["Voltar", "Fechar mesmo assim"]],
    ["closing must wait", false, "Ainda não dá para fechar", ["Voltar"]],
  ])("the guard's question has an answer for each way out (%s)", (_case, closeAnyway, title, answers) => {
    render(<Dialog open onClose={() => undefined} title="Código" guardClose closeAnyway={closeAnyway} />);
    escape();
    const ask = screen.getByRole("dialog", { name: title });
    const names = within(ask)
      .getAllByRole("button")
      .map((b) => b.getAttribute("aria-label") ?? b.textContent);
    expect(names).toStrictEqual(["Fechar", ...answers]);
  });

  it("listens to nothing while closed", () => {
    const onClose = vi.fn();
    render(<Dialog open={false} onClose={onClose} title="T" />);
    escape();
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
