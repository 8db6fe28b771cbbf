import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge, uninstallBridge } from "../bridge/fake-bridge";
import { notify } from "../kit";
import { expectRefusalUntilCorrected, type Edit } from "../shared/test-refusal";
import { initialStatusState, statusStore } from "../stores/status";
import { vaultStore } from "../stores/vault";
import { rootReactions } from "../stores/events";
import { appStatus, commandCalls, deferred, profile, settle, showStatus } from "../stores/test-bridge";
import { item } from "../vault/test-items";
import { RelogInDialog } from "./RelogInDialog";
import { UnlockScreen, subtitleOf } from "./UnlockScreen";

type Answers = Record<string, (args: Record<string, unknown>) => unknown>;

function bridge(answers: Answers): FakeBridge {
  const b = new FakeBridge();
  for (const [command, fn] of Object.entries(answers)) b.answer(command, fn);
  return b.install();
}
const fail = (code: string, message: string, details?: unknown) => () => {
  throw { code, message, details };
};
const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const press = (name: string | RegExp) => fireEvent.click(screen.getByRole("button", { name }));
const submit = async (name: string) => {
  press(name);
  await act(settle);
};
const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const escape = () => fireEvent.keyDown(document, { key: "Escape" });

beforeEach(() => {
  statusStore.setState({ ...initialStatusState, status: appStatus(), loading: false });
  vaultStore.getState().reset();
});
afterEach(() => {
  cleanup();
  uninstallBridge();
  vi.restoreAllMocks();
});

const local = { ...profile("p1"), hasRecovery: true };

/** Opens the recovery form of the local vault, fills it with a well-formed code and sends it. */
async function recoverLocalVault() {
  showStatus(appStatus({ profiles: [local] }));
  render(<UnlockScreen />);
  press("Esqueci a senha mestra");
  await screen.findByRole("button", { name: "Redefinir senha mestra" });
  type("Código de recuperação", "A".repeat(32));
  type("Nova senha mestra", "nova senha longa");
  type("Confirme a nova senha", "nova senha longa");
  await submit("Redefinir senha mestra");
}
const synced = { ...profile("p2", true), name: "Ana", tenantSlug: "empresa" };

describe("UnlockScreen", () => {
  it.each([
    ["a local vault", local, false, "p1@exemplo.com.br · só neste computador"],
    ["a vault on the network's server", local, true, "p1@exemplo.com.br · no servidor PostgreSQL da rede"],
    ["a synced vault of a workspace", synced, false, "p2@exemplo.com.br · empresa"],
    ["a synced vault of a workspace on the network's server", synced, true, "p2@exemplo.com.br · empresa"],
    ["a synced vault without a workspace", { ...synced, tenantSlug: null }, false, "p2@exemplo.com.br"],
    ["a synced vault with an empty workspace", { ...synced, tenantSlug: "" }, false, "p2@exemplo.com.br"],
  ])("the subtitle of %s says where it is, with no dangling separator", (_, shown, lan, subtitle) => {
    expect(subtitleOf(shown, lan)).toBe(subtitle);
  });

  it("refuses a wrong password, keeps it typed, and opens with the right one", async () => {
    const unlocked = appStatus({ profiles: [local], unlockedProfileId: "p1" });
    const b = bridge({
      vault_unlock: (args) => (args.password === "certa" ? unlocked : fail("WRONG_PASSWORD", "senha mestra incorreta")()),
    });
    showStatus(appStatus({ profiles: [local] }));
    render(<UnlockScreen />);
    expect(screen.queryByLabelText("Cofre")).toBeNull();
    expect(screen.getByText("p1@exemplo.com.br · só neste computador")).toBeTruthy();
    await submit("Desbloquear");
    expect(screen.getByRole("alert").textContent).toBe("Informe a senha mestra");
    expect(commandCalls(b, "vault_unlock")).toHaveLength(0);
    type("Senha mestra", "errada");
    await submit("Desbloquear");
    expect(screen.getByRole("alert").textContent).toBe("Senha mestra incorreta");
    expect(field("Senha mestra").value).toBe("errada");
    type("Senha mestra", "certa");
    await submit("Desbloquear");
    expect(commandCalls(b, "vault_unlock")[1].args).toEqual({ profileId: "p1", password: "certa" });
    expect(statusStore.getState().status).toBe(unlocked);
    expect(field("Senha mestra").value).toBe("");
  });

  it.each([
    ["p2", "p2", "Ana (p2@exemplo.com.br)"],
    ["gone", "p1", "p1@exemplo.com.br"],
  ])("preselects the last vault %s (else the first) and lists each by name and e-mail", (last, selected, label) => {
    bridge({});
    showStatus(appStatus({ profiles: [local, synced], lastProfileId: last }));
    render(<UnlockScreen />);
    const choice = screen.getByLabelText("Cofre") as HTMLSelectElement;
    expect(choice.value).toBe(selected);
    expect(choice.selectedOptions[0].text).toBe(label);
  });

  it.each([
    ["an empty password", () => undefined, "Informe a senha mestra"],
    ["a wrong password", () => type("Senha mestra", "errada"), "Senha mestra incorreta"],
  ])("drops the refusal of %s once another vault is chosen", async (_, typed, refusal) => {
    bridge({ vault_unlock: fail("WRONG_PASSWORD", "senha mestra incorreta") });
    showStatus(appStatus({ profiles: [local, synced], lastProfileId: "p1" }));
    render(<UnlockScreen />);
    typed();
    await submit("Desbloquear");
    expect(screen.getByRole("alert").textContent).toBe(refusal);
    fireEvent.change(screen.getByLabelText("Cofre"), { target: { value: "p2" } });
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("sends the unlock within the press once the form's checks are here, before the busy form is drawn", async () => {
    let busyWhenSent: string | null | undefined;
    const b = bridge({
      vault_unlock: () => {
        busyWhenSent = screen.getByRole("button", { name: "Desbloquear" }).getAttribute("aria-busy");
        return new Promise(() => undefined);
      },
    });
    showStatus(appStatus({ profiles: [local] }));
    render(<UnlockScreen />);
    // The empty password's refusal needs the checks: they are loaded after it.
    await submit("Desbloquear");
    type("Senha mestra", "certa");
    press("Desbloquear");
    expect(commandCalls(b, "vault_unlock")).toHaveLength(1);
    expect(busyWhenSent).toBeNull();
    expect(screen.getByRole("button", { name: "Desbloquear" }).getAttribute("aria-busy")).toBe("true");
  });

  it("turns to the open vault with its listing stored, asked once: the main screen's first render has the rows", async () => {
    const listed = deferred<unknown>();
    const b = bridge({
      vault_unlock: () => appStatus({ profiles: [local], unlockedProfileId: "p1" }),
      vault_list: () => listed.promise,
    });
    showStatus(appStatus({ profiles: [local] }));
    let storedWhenOpened: unknown = undefined;
    const stop = statusStore.subscribe((s) => {
      if (s.status?.unlockedProfileId && storedWhenOpened === undefined) storedWhenOpened = vaultStore.getState().items.map((i) => i.id);
    });
    render(<UnlockScreen />);
    type("Senha mestra", "certa");
    await submit("Desbloquear");
    await vi.waitFor(() => expect(commandCalls(b, "vault_list")).toHaveLength(1));
    expect(statusStore.getState().status?.unlockedProfileId).toBeNull();
    expect(field("Senha mestra").value).toBe("certa");
    await act(async () => {
      listed.resolve({ items: [item("i1")], folders: [], organizations: [], collections: [], pending: 0, conflicts: 0 });
      await settle();
    });
    stop();
    expect(storedWhenOpened).toStrictEqual(["i1"]);
    // The unlocked layout's mount and the opening's own watch join what is stored.
    await vaultStore.getState().open();
    expect(commandCalls(b, "vault_list")).toHaveLength(1);
  });

  it("a lock while the listing is on its way keeps the unlock screen, the password cleared", async () => {
    const listed = deferred<unknown>();
    const b = bridge({
      vault_unlock: () => appStatus({ profiles: [local], unlockedProfileId: "p1" }),
      vault_list: () => listed.promise,
    });
    showStatus(appStatus({ profiles: [local] }));
    render(<UnlockScreen />);
    type("Senha mestra", "certa");
    await submit("Desbloquear");
    await vi.waitFor(() => expect(commandCalls(b, "vault_list")).toHaveLength(1));
    act(() => rootReactions["vault-locked"]());
    await act(async () => {
      listed.reject({ code: "LOCKED", message: "O cofre está bloqueado" });
      await settle();
    });
    expect(statusStore.getState().status?.unlockedProfileId).toBeNull();
    expect(field("Senha mestra").value).toBe("");
    expect(screen.getByRole("button", { name: "Desbloquear" }).getAttribute("aria-busy")).toBeNull();
  });

  it("offers the recovery link only for a local vault with a code, and the account hint for a synchronised one", () => {
    bridge({});
    showStatus(appStatus({ profiles: [local, synced], lastProfileId: "p2" }));
    render(<UnlockScreen />);
    expect(screen.getByText("Ana (p2@exemplo.com.br)")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Esqueci a senha mestra" })).toBeNull();
    expect(screen.getByText(/Cofres sincronizados se recuperam pela Conta Tessary/)).toBeTruthy();
    expect(screen.getByText("p2@exemplo.com.br · empresa")).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Cofre"), { target: { value: "p1" } });
    expect(screen.getByRole("button", { name: "Esqueci a senha mestra" })).toBeTruthy();
  });

  it.each([
    ["a".repeat(31), false],
    ["a".repeat(33), false],
    ["abcd efgh-ijkl mnop-qrst uvwx-yz12 3456", true],
  ])("recovery takes the code %j: %s", async (code, ok) => {
    const b = bridge({
      vault_recover: () => ({ status: appStatus({ unlockedProfileId: "p1" }), recoveryCode: "NOVO-CODI-GODE-RECU-PERA-CAOX-XXXX-YYYY" }),
    });
    showStatus(appStatus({ profiles: [local] }));
    render(<UnlockScreen />);
    press("Esqueci a senha mestra");
    const reset = (await screen.findByRole("button", { name: "Redefinir senha mestra" })) as HTMLButtonElement;
    expect(reset.disabled).toBe(true);
    type("Código de recuperação", code);
    type("Nova senha mestra", "onze letras");
    expect(reset.disabled).toBe(true);
    type("Nova senha mestra", "nova senha longa");
    type("Confirme a nova senha", "nova senha longa");
    await submit("Redefinir senha mestra");
    if (!ok) {
      expect(screen.getByRole("alert").textContent).toBe("O código tem 32 letras e números (8 grupos de 4)");
      expect(commandCalls(b, "vault_recover")).toHaveLength(0);
      return;
    }
    expect(commandCalls(b, "vault_recover")[0].args).toEqual({
      input: { profileId: "p1", code, newPassword: "nova senha longa" },
    });
  });

  it("recovers with the code and opens the vault only once the new kit was secured", async () => {
    const recovered = appStatus({ profiles: [local], unlockedProfileId: "p1" });
    let tries = 0;
    bridge({
      vault_recover: () => {
        tries += 1;
        if (tries === 1) fail("INVALID_INPUT", "Código de recuperação incorreto")();
        return { status: recovered, recoveryCode: "NOVO-CODI-GODE-RECU-PERA-CAOX-XXXX-YYYY" };
      },
      copy_text: () => null,
    });
    await recoverLocalVault();
    expect(screen.getByRole("alert").textContent).toBe("Código de recuperação incorreto");
    expect(field("Código de recuperação").value).toBe("A".repeat(32));
    await submit("Redefinir senha mestra");
    const kit = screen.getByRole("dialog", { name: "Kit de recuperação" });
    expect(kit.querySelector(".ts-recovery-code")?.textContent).toBe("NOVO-CODI-GODE-RECU-PERA-CAOX-XXXX-YYYY");
    escape();
    fireEvent.click(within(screen.getByRole("dialog", { name: "Ainda não dá para fechar" })).getByRole("button", { name: "Voltar" }));
    fireEvent.click(within(kit).getByRole("button", { name: "Já guardei o código" }));
    expect(statusStore.getState().status?.unlockedProfileId).toBeNull();
    await submit("Copiar");
    fireEvent.click(within(kit).getByRole("button", { name: "Já guardei o código" }));
    expect(statusStore.getState().status).toBe(recovered);
  });

  it.each([
    ["a failure after the save shows the kit with the code it carries", { recoveryCode: "NOVA-CODI-GODE-RECU-PERA-CAOX-XXXX-YYYY" }, true],
    ["a failure with no code shows no kit", { other: 1 }, false],
    ["an empty or non-text code is no code", { recoveryCode: "" }, false],
    ["details that are not an object carry no code", "NOVA-CODI-GODE-RECU-PERA-CAOX-XXXX-YYYY", false],
  ] as const)("%s", async (_label, details, kitShown) => {
    const reread = appStatus({ profiles: [local], unlockedProfileId: "p1" });
    const b = bridge({
      vault_recover: fail("IO", "Não foi possível gravar a configuração", details),
      copy_text: () => null,
      app_status: () => reread,
    });
    await recoverLocalVault();
    expect(screen.getByRole("alert").textContent).toBe("Não foi possível gravar a configuração");
    const kit = screen.queryByRole("dialog", { name: "Kit de recuperação" });
    if (!kitShown) {
      expect(kit).toBeNull();
      expect(field("Código de recuperação").value).toBe("A".repeat(32));
      return;
    }
    expect(kit?.querySelector(".ts-recovery-code")?.textContent).toBe("NOVA-CODI-GODE-RECU-PERA-CAOX-XXXX-YYYY");
    // The typed code opens nothing any more and the new password is stored: neither is kept.
    expect([field("Código de recuperação").value, field("Nova senha mestra").value]).toEqual(["", ""]);
    await submit("Copiar");
    fireEvent.click(within(kit!).getByRole("button", { name: "Já guardei o código" }));
    await act(settle);
    expect(commandCalls(b, "app_status").length).toBeGreaterThan(0);
    expect(statusStore.getState().status).toEqual(reread);
  });

  it("keeps the add-vault dialog and the kit above it when Escape is pressed over the kit", async () => {
    const created = appStatus({ profiles: [local] });
    bridge({
      setup_create_local_vault: () => ({ status: created, recoveryCode: "AAAA-BBBB-CCCC-DDDD-EEEE-FFFF-GGGG-HHHH" }),
      copy_text: () => null,
      app_status: () => created,
    });
    showStatus(appStatus({ profiles: [] }));
    render(<UnlockScreen />);
    expect(screen.getByText("Nenhum cofre neste banco de dados.")).toBeTruthy();
    press("Criar cofre");
    const add = screen.getByRole("dialog", { name: "Adicionar cofre" });
    fireEvent.click(await within(add).findByRole("button", { name: /^Só neste computador/ }));
    type("E-mail", "ana@casa.com.br");
    type("Senha mestra", "uma senha bem longa");
    type("Confirme a senha mestra", "uma senha bem longa");
    fireEvent.click(within(add).getByRole("button", { name: "Criar cofre" }));
    await act(settle);
    // The first Escape reaches only the kit, which asks; the second only the question.
    escape();
    expect(screen.getByRole("dialog", { name: "Ainda não dá para fechar" })).toBeTruthy();
    escape();
    expect(screen.queryByRole("dialog", { name: "Ainda não dá para fechar" })).toBeNull();
    expect(screen.getByRole("dialog", { name: "Adicionar cofre" })).toBeTruthy();
    expect(screen.getByRole("dialog", { name: "Kit de recuperação" })).toBeTruthy();
    await submit("Copiar");
    press("Já guardei o código");
    await act(settle);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(statusStore.getState().status).toBe(created);
  });
});

describe("RelogInDialog", () => {
  function mount() {
    const onClose = vi.fn();
    const view = render(<RelogInDialog open onClose={onClose} />);
    return { onClose, reopen: () => view.rerender(<RelogInDialog open onClose={onClose} />), view };
  }

  it.each([
    [[1], "Código enviado por e-mail.", 1],
    [[0, 1], "Código do app autenticador.", 0],
    [undefined, "Código do app autenticador.", 0],
  ])("providers %j ask with the hint %j and send provider %s", async (providers, hint, provider) => {
    const sync = { state: "ok", lastSyncAt: null, message: null, pending: 0, conflicts: 0, report: null };
    const b = bridge({
      account_relogin: (args) => (args.twoFactor ? sync : fail("TWO_FACTOR_REQUIRED", "verificação", providers ? { providers } : undefined)()),
    });
    const success = vi.spyOn(notify, "success");
    const { onClose } = mount();
    type("Senha mestra", "senha");
    await submit("Entrar");
    expect(screen.getByText(hint)).toBeTruthy();
    expect(field("Senha mestra").value).toBe("senha");
    for (const bad of ["", "12345"]) {
      type("Código de verificação", bad);
      await submit("Entrar");
      expect(screen.getByRole("alert").textContent).toBe("O código tem de 6 a 8 números");
    }
    type("Código de verificação", "654321");
    await submit("Entrar");
    expect(commandCalls(b, "account_relogin")).toHaveLength(2);
    expect(commandCalls(b, "account_relogin")[1].args).toEqual({
      password: "senha",
      twoFactor: { provider, token: "654321", remember: true },
    });
    expect(statusStore.getState().status?.sync).toEqual(sync);
    expect(success).toHaveBeenCalledTimes(1);
    expect(success).toHaveBeenCalledWith("Sincronização retomada");
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each([["Escape"], ["the close button"]])("forgets the typed password and code when closed by %s", async (how) => {
    bridge({ account_relogin: fail("TWO_FACTOR_REQUIRED", "verificação", { providers: [0] }) });
    const { onClose, reopen } = mount();
    type("Senha mestra", "segredo");
    await submit("Entrar");
    type("Código de verificação", "123456");
    if (how === "Escape") escape();
    else press("Fechar");
    expect(onClose).toHaveBeenCalledTimes(1);
    reopen();
    expect(field("Senha mestra").value).toBe("");
    expect(screen.queryByLabelText("Código de verificação")).toBeNull();
  });

  it("lets the user pick the e-mail code when both methods are offered, and refuses a security key alone", async () => {
    const sync = { state: "ok", lastSyncAt: null, message: null, pending: 0, conflicts: 0, report: null };
    const b = bridge({
      account_relogin: (args) => (args.twoFactor ? sync : fail("TWO_FACTOR_REQUIRED", "verificação", { providers: [0, 1] })()),
    });
    mount();
    type("Senha mestra", "senha");
    await submit("Entrar");
    press("E-mail");
    expect(screen.getByText("Código enviado por e-mail.")).toBeTruthy();
    type("Código de verificação", "65 43 21");
    await submit("Entrar");
    expect(commandCalls(b, "account_relogin")[1].args).toEqual({
      password: "senha",
      twoFactor: { provider: 1, token: "654321", remember: true },
    });
    cleanup();
    bridge({ account_relogin: fail("TWO_FACTOR_REQUIRED", "verificação", { providers: [2] }) });
    mount();
    type("Senha mestra", "senha");
    await submit("Entrar");
    expect(screen.getByRole("alert").textContent).toMatch(/^Sua conta só tem chave de segurança/);
    expect(screen.queryByLabelText("Código de verificação")).toBeNull();
  });

  it("shows a refused single sign-on in place", async () => {
    bridge({ account_relogin_sso: fail("SSO_OTHER_ACCOUNT", "Entre com ana@empresa.com.br") });
    const { onClose } = mount();
    await submit("Entrar com o SSO da empresa");
    expect(screen.getByRole("alert").textContent).toBe("Entre com ana@empresa.com.br");
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe("a refusal of the typed values", () => {
  const toUnlock = async () => {
    showStatus(appStatus({ profiles: [local] }));
    render(<UnlockScreen />);
  };
  const toRecovery = async () => {
    await toUnlock();
    press("Esqueci a senha mestra");
    await screen.findByRole("button", { name: "Redefinir senha mestra" });
    type("Código de recuperação", "A".repeat(32));
    type("Nova senha mestra", "nova senha longa");
    type("Confirme a nova senha", "outra senha longa");
  };
  const toRelogIn = async () => {
    render(<RelogInDialog open onClose={vi.fn()} />);
  };
  const toRelogInCode = async () => {
    await toRelogIn();
    type("Senha mestra", "senha");
    await submit("Entrar");
    type("Código de verificação", "12345");
  };

  // Each form: how to reach it, the press, the refusal, edits that still
  // break the same rule, then the edit that corrects it.
  it.each<[string, () => Promise<void>, string, string, Edit[], Edit]>([
    ["the unlock", toUnlock, "Desbloquear", "Informe a senha mestra", [], ["Senha mestra", "s"]],
    [
      "the recovery",
      toRecovery,
      "Redefinir senha mestra",
      "As senhas não conferem",
      [["Confirme a nova senha", "nova"]],
      ["Confirme a nova senha", "nova senha longa"],
    ],
    ["the sign-in again", toRelogIn, "Entrar", "Informe a senha mestra", [], ["Senha mestra", "s"]],
    [
      "the sign-in again's code",
      toRelogInCode,
      "Entrar",
      "O código tem de 6 a 8 números",
      [["Código de verificação", "1234"]],
      ["Código de verificação", "123456"],
    ],
  ])("%s: stays while the same rule fails and goes once corrected, without a command", async (_form, reach, button, message, same, fixed) => {
    const b = bridge({ account_relogin: fail("TWO_FACTOR_REQUIRED", "verificação", { providers: [0] }) });
    await reach();
    const before = b.calls.length;
    await submit(button);
    await expectRefusalUntilCorrected(message, same, fixed);
    expect(b.calls.slice(before)).toEqual([]);
  });

  it("the unlock's refusal is still the password field's own message", async () => {
    bridge({});
    await toUnlock();
    await submit("Desbloquear");
    const password = field("Senha mestra");
    expect(password.getAttribute("aria-invalid")).toBe("true");
    const described = (password.getAttribute("aria-describedby") ?? "").split(" ").map((id) => document.getElementById(id)?.textContent);
    expect(described).toContain("Informe a senha mestra");
  });
});
