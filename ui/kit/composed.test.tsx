import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { uninstallBridge } from "../bridge/fake-bridge";
import { Banners } from "./Banners";
import { PasswordConfirmDialog } from "./PasswordConfirmDialog";
import { ThemePicker, ThemeToggle, nextTheme } from "./theme-controls";
import { ToastArea, loadToasts, notify } from "./toast";

// The toast library loads on first use; loaded once here, a slow first import
// on a busy machine cannot outlast a test's wait for a toast.
beforeAll(() => loadToasts());

afterEach(() => {
  act(() => notify.dismissAll());
  cleanup();
  uninstallBridge();
});

describe("PasswordConfirmDialog", () => {
  function setup(onConfirm: (p: string) => Promise<unknown>, needsPassword = false) {
    const onClose = vi.fn();
    render(
      <PasswordConfirmDialog
        open
        title="Excluir conta"
        confirmLabel="Excluir"
        danger
        needsPassword={needsPassword}
        onClose={onClose}
        onConfirm={onConfirm}
      />,
    );
    const field = screen.getByLabelText("Senha mestra") as HTMLInputElement;
    return { onClose, field };
  }

  it("takes focus and refuses an empty password without calling anything", () => {
    const onConfirm = vi.fn(() => Promise.resolve());
    const { field } = setup(onConfirm);
    expect(document.activeElement).toBe(field);
    fireEvent.click(screen.getByRole("button", { name: "Excluir" }));
    expect(onConfirm).not.toHaveBeenCalled();
    expect(screen.getByText("Digite a senha mestra")).toBeTruthy();
  });

  it("shows the native message on failure and keeps the typed text", async () => {
    const { field } = setup(() => Promise.reject({ code: "WRONG_PASSWORD", message: "Senha mestra incorreta" }));
    fireEvent.change(field, { target: { value: "errada" } });
    fireEvent.submit(field.form!);
    expect(await screen.findByText("Senha mestra incorreta")).toBeTruthy();
    expect(field.value).toBe("errada");
    expect((screen.getByRole("button", { name: "Excluir" }) as HTMLButtonElement).disabled).toBe(false);
  });

  it("gives the focus back to the field after a refusal, from the button that was pressed", async () => {
    const { field } = setup(() => Promise.reject({ code: "WRONG_PASSWORD", message: "Senha mestra incorreta" }));
    fireEvent.change(field, { target: { value: "errada" } });
    const confirm = screen.getByRole("button", { name: "Excluir" });
    confirm.focus();
    fireEvent.click(confirm);
    expect(await screen.findByText("Senha mestra incorreta")).toBeTruthy();
    expect(document.activeElement).toBe(field);
  });

  it.each([
    ["needs a password: disabled until one is typed", true, [true, false, true]],
    ["the default: always pressable", false, [false, false, false]],
  ] as const)("the confirm button %s", (_label, needsPassword, disabled) => {
    const { field } = setup(() => Promise.resolve(), needsPassword);
    const confirm = () => (screen.getByRole("button", { name: "Excluir" }) as HTMLButtonElement).disabled;
    const seen = [confirm()];
    fireEvent.change(field, { target: { value: "x" } });
    seen.push(confirm());
    fireEvent.change(field, { target: { value: "" } });
    seen.push(confirm());
    expect(seen).toEqual(disabled);
  });

  it("empties the field on success and on cancel", async () => {
    const onConfirm = vi.fn(() => Promise.resolve());
    const { field, onClose } = setup(onConfirm);
    fireEvent.change(field, { target: { value: "certa" } });
    fireEvent.submit(field.form!);
    await waitFor(() => expect(field.value).toBe(""));
    expect(onConfirm).toHaveBeenCalledWith("certa");
    fireEvent.change(field, { target: { value: "outra" } });
    fireEvent.click(screen.getByRole("button", { name: "Cancelar" }));
    expect(field.value).toBe("");
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe("theme controls", () => {
  // The test page's desktop is light (no dark preference).
  it.each([
    ["dark", "Tema: Escuro. Mudar para Sistema", "system"],
    ["system", "Tema: Sistema. Mudar para Escuro", "dark"],
    ["light", "Tema: Claro. Mudar para Escuro", "dark"],
    ["", "Tema: Sistema. Mudar para Escuro", "dark"],
  ])("toggle with %j on a light desktop", (theme, label, saved) => {
    const onPick = vi.fn();
    render(<ThemeToggle theme={theme} onPick={onPick} />);
    fireEvent.click(screen.getByRole("button", { name: label }));
    expect(onPick).toHaveBeenCalledWith(saved);
  });

  it.each([
    // Each press changes the colours shown, on either desktop.
    ["system", false, "dark"],
    ["dark", false, "system"],
    ["light", false, "dark"],
    ["system", true, "light"],
    ["light", true, "dark"],
    ["dark", true, "light"],
    ["bogus", true, "light"],
    [null, false, "dark"],
  ] as const)("nextTheme(%j) with a dark desktop %j is %j", (theme, systemDark, next) => {
    expect(nextTheme(theme, systemDark)).toBe(next);
  });

  it("toggle tooltip names the next option in lower case", () => {
    render(<ThemeToggle theme="dark" onPick={() => {}} />);
    expect(screen.getByRole("button").getAttribute("title")).toBe("Tema: Escuro (clique para sistema)");
  });

  it("picker marks the current option", () => {
    const onPick = vi.fn();
    render(<ThemePicker theme="light" onPick={onPick} />);
    const group = screen.getByRole("radiogroup", { name: "Tema" });
    expect(group).toBeTruthy();
    const radios = screen.getAllByRole("radio");
    expect(radios.map((r) => r.getAttribute("aria-checked"))).toEqual(["false", "true", "false"]);
    fireEvent.click(screen.getByRole("radio", { name: "Escuro" }));
    expect(onPick).toHaveBeenCalledWith("dark");
  });
});

describe("Banners", () => {
  const base = {
    update: null,
    syncState: "ok",
    conflicts: 0,
    onInstall: () => Promise.resolve(),
    onResolve: () => {},
    renderRelogIn: () => null,
  };

  it("takes no space without a condition; a mandatory update is not shown here", () => {
    const { container } = render(<Banners {...base} update={{ version: "2.0.0", mandatory: true }} syncState="offline" />);
    expect(container.innerHTML).toBe("");
  });

  it("shows the three notices in order", () => {
    const { container } = render(<Banners {...base} update={{ version: "2.0.0", mandatory: false }} syncState="needs_login" conflicts={2} />);
    const texts = Array.from(container.querySelectorAll(".ts-banner > span")).map((s) => s.textContent);
    expect(texts).toEqual([
      "Nova versão 2.0.0 disponível. O app fecha o cofre, instala e abre de novo.",
      "A sessão da Conta Tessary expirou. Entre de novo para voltar a sincronizar (o cofre local continua funcionando).",
      "2 itens foram alterados aqui e em outro dispositivo ao mesmo tempo.",
    ]);
  });

  const notices = [
    ["an update", { update: { version: "2.0.0", mandatory: false } }, /^Nova versão/],
    ["an expired sign-in", { syncState: "needs_login" }, /^A sessão da Conta Tessary expirou/],
    ["a conflict", { conflicts: 2 }, /^2 itens foram alterados/],
  ] as const;
  const freedBy = [
    ["the pointer leaves the view", { place: "settings", pointed: false }],
    ["another view opens", { place: "items", pointed: true }],
  ] as const;
  it.each(notices.flatMap(([what, raised, text]) => freedBy.map(([how, freed]) => [what, how, raised, text, freed] as const)))(
    "holds %s raised under the pointer until %s, and lets it go at once when withdrawn",
    (_, __, raised, text, freed) => {
      const shown = () => screen.queryByText(text);
      const { rerender } = render(<Banners {...base} place="settings" pointed />);
      rerender(<Banners {...base} {...raised} place="settings" pointed />);
      expect(shown()).toBeNull();
      rerender(<Banners {...base} {...raised} {...freed} />);
      expect(shown()).toBeTruthy();
      rerender(<Banners {...base} {...freed} />);
      expect(shown()).toBeNull();
    },
  );

  it("changes a notice already shown at once, under the pointer too", () => {
    const { rerender } = render(<Banners {...base} update={{ version: "2.0.0", mandatory: false }} conflicts={1} place="items" pointed />);
    rerender(<Banners {...base} update={{ version: "2.1.0", mandatory: false }} conflicts={3} place="items" pointed />);
    expect(screen.getByText("2.1.0")).toBeTruthy();
    expect(screen.getByText(/^3 itens foram alterados/)).toBeTruthy();
  });

  it("counts one conflict in the singular and resolves", () => {
    const onResolve = vi.fn();
    render(<Banners {...base} conflicts={1} onResolve={onResolve} />);
    expect(screen.getByText("1 item foi alterado aqui e em outro dispositivo ao mesmo tempo.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Resolver" }));
    expect(onResolve).toHaveBeenCalled();
  });

  it("a failed install shows a toast and can be tried again", async () => {
    render(
      <>
        <ToastArea />
        <Banners
          {...base}
          update={{ version: "2.0.0", mandatory: false }}
          onInstall={() => Promise.reject({ code: "X", message: "Você já está na versão mais recente" })}
        />
      </>,
    );
    fireEvent.click(screen.getByRole("button", { name: "Atualizar agora" }));
    expect(await screen.findByText("Não foi possível instalar a atualização: você já está na versão mais recente")).toBeTruthy();
    await waitFor(() => expect((screen.getByRole("button", { name: "Atualizar agora" }) as HTMLButtonElement).disabled).toBe(false));
  });

  it("Entrar opens the sign-in dialog, whose close hides it", () => {
    render(
      <Banners
        {...base}
        syncState="needs_login"
        renderRelogIn={(close) => (
          <button type="button" onClick={close}>
            Diálogo de entrada
          </button>
        )}
      />,
    );
    expect(screen.queryByText("Diálogo de entrada")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Entrar" }));
    fireEvent.click(screen.getByText("Diálogo de entrada"));
    expect(screen.queryByText("Diálogo de entrada")).toBeNull();
  });
});
