import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge, uninstallBridge } from "../bridge/fake-bridge";
import { notify } from "../kit";
import { expectRefusalUntilCorrected, type Edit } from "../shared/test-refusal";
import { initialStatusState, statusStore } from "../stores/status";
import { appStatus, commandCalls, deferred, profile, settle, showStatus } from "../stores/test-bridge";
import { EmailVerifyForm } from "./EmailVerifyForm";
import { LoginForm } from "./LoginForm";
import { RecoveryKitDialog } from "../shared/RecoveryKitDialog";
import { SetupWizard } from "./SetupWizard";
import { StorageStep } from "./StorageStep";
import { VaultStep, existingVaults } from "./VaultStep";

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
const loginInputs = (b: FakeBridge) => commandCalls(b, "setup_login").map((c) => c.args.input as Record<string, unknown>);

beforeEach(() => statusStore.setState({ ...initialStatusState }));
afterEach(() => {
  cleanup();
  uninstallBridge();
  vi.restoreAllMocks();
});

describe("LoginForm", () => {
  function mount(showServer = false) {
    const onSuccess = vi.fn();
    render(<LoginForm purpose="sync" showServer={showServer} defaultServer="https://conta.tessary.com.br" onSuccess={onSuccess} />);
    type("E-mail", "Ana@Empresa.com.br");
    type("Senha mestra", "senha mestra longa");
    return onSuccess;
  }

  it("asks for the code, lets the user switch to the e-mail and sends the factor with the same credentials", async () => {
    let round = 0;
    const b = bridge({
      setup_login: () => {
        round += 1;
        if (round === 1)
          fail("TWO_FACTOR_REQUIRED", "verificação em duas etapas necessária", { providers: [0, 1, 4], emailHint: "a***@empresa.com.br" })();
        return { email: "ana@empresa.com.br", tenantSlug: "empresa" };
      },
    });
    const onSuccess = mount();
    await submit("Entrar");
    expect(screen.getByText("Digite o código de 6 dígitos do app autenticador.")).toBeTruthy();
    press("E-mail");
    expect(screen.getByText("Enviamos o código para a***@empresa.com.br.")).toBeTruthy();
    type("Código de verificação", "123 456");
    expect((screen.getByLabelText("Código de verificação") as HTMLInputElement).value).toBe("123456");
    await submit("Verificar");
    expect(loginInputs(b)[1]).toEqual({
      email: "Ana@Empresa.com.br",
      password: "senha mestra longa",
      twoFactor: { provider: 1, token: "123456", remember: true },
      purpose: "sync",
    });
    expect(onSuccess).toHaveBeenCalledWith({ email: "ana@empresa.com.br", tenantSlug: "empresa" });
  });

  it.each([
    ["a security key only", { providers: [2] }],
    ["no providers at all", undefined],
  ])("stops with the web-vault advice for %s", async (_name, details) => {
    bridge({ setup_login: fail("TWO_FACTOR_REQUIRED", "x", details) });
    mount();
    await submit("Entrar");
    expect(screen.getByRole("alert").textContent).toMatch(/^Sua conta só tem chave de segurança/);
    expect(screen.queryByLabelText("Código de verificação")).toBeNull();
  });

  it.each([
    ["a repeated authenticator", [0, 0], []],
    ["a repeated pair", [1, 0, 1, 0], ["App autenticador", "E-mail"]],
    ["a repeated e-mail beside a key", [1, 2, 1], []],
  ])("offers each method once for %s", async (_name, providers, buttons) => {
    bridge({ setup_login: fail("TWO_FACTOR_REQUIRED", "x", { providers }) });
    mount();
    await submit("Entrar");
    expect(screen.getByLabelText("Código de verificação")).toBeTruthy();
    const group = screen.queryByRole("group", { name: "Método de verificação" });
    expect(
      group
        ? within(group)
            .getAllByRole("button")
            .map((b) => b.textContent)
        : [],
    ).toEqual(buttons);
  });

  it("going back from the SSO wait drops its late answer", async () => {
    const wait = deferred<unknown>();
    bridge({
      setup_login: fail("SSO_REQUIRED", "este workspace exige login por SSO"),
      setup_sso_login: () => wait.promise,
    });
    mount();
    await submit("Entrar");
    type("Endereço do workspace", "minha-empresa");
    await submit("Continuar no navegador");
    expect(screen.getByRole("button", { name: "Aguardando o navegador…" })).toBeTruthy();
    await submit("Voltar");
    expect(screen.getByRole("button", { name: "Entrar" })).toBeTruthy();
    wait.resolve({ email: "ana@empresa.com.br", tenantSlug: "minha-empresa" });
    await act(settle);
    expect(screen.queryByText(/Login pelo SSO concluído/)).toBeNull();
    expect(screen.getByRole("button", { name: "Entrar" })).toBeTruthy();
    expect((screen.getByLabelText("E-mail") as HTMLInputElement).value).toBe("Ana@Empresa.com.br");
  });

  it.each(["12345", "123456789"])("refuses the code %s before sending", async (code) => {
    const b = bridge({ setup_login: fail("TWO_FACTOR_REQUIRED", "x", { providers: [0] }) });
    mount();
    await submit("Entrar");
    type("Código de verificação", code);
    await submit("Verificar");
    expect(screen.getByRole("alert").textContent).toBe("O código tem de 6 a 8 números");
    expect(loginInputs(b)).toHaveLength(1);
  });

  it("offers the workspaces and signs in again with the one chosen", async () => {
    const b = bridge({
      setup_login: (args) => {
        if (!(args.input as { tenantSlug?: string }).tenantSlug) {
          fail("TENANT_SELECTION_REQUIRED", "x", {
            memberships: [
              { id: "1", slug: "matriz", name: "Matriz" },
              { id: "2", slug: "filial" },
            ],
          })();
        }
        return { email: "ana@empresa.com.br", tenantSlug: "filial" };
      },
    });
    const onSuccess = mount(true);
    await submit("Entrar");
    expect(screen.getByText("Sua conta participa de mais de um workspace. Qual deseja usar?")).toBeTruthy();
    fireEvent.click(screen.getAllByRole("button").find((el) => el.textContent === "filialfilial")!);
    await act(settle);
    expect(loginInputs(b)[1]).toMatchObject({ tenantSlug: "filial", password: "senha mestra longa", serverUrl: "https://conta.tessary.com.br" });
    expect(onSuccess).toHaveBeenCalled();
  });

  it("leaves out the server address unless the field is shown", async () => {
    const b = bridge({ setup_login: () => ({ email: "a", tenantSlug: null }) });
    mount(false);
    await submit("Entrar");
    expect(loginInputs(b)[0]).not.toHaveProperty("serverUrl");
  });

  it.each([
    ["a", false],
    ["minha.empresa", false],
    ["minha_empresa", false],
    ["  Minha-Empresa ", true],
  ])("single sign-on takes %j as a workspace: %s", async (typed, ok) => {
    const b = bridge({
      setup_login: fail("SSO_REQUIRED", "este workspace exige login por SSO"),
      setup_sso_login: () => ({ email: "ana@empresa.com.br", tenantSlug: "minha-empresa" }),
      setup_sso_password: () => ({ email: "ana@empresa.com.br", tenantSlug: "minha-empresa" }),
    });
    const onSuccess = mount();
    await submit("Entrar");
    expect(screen.getByText("Seu workspace exige entrar pelo SSO da empresa.")).toBeTruthy();
    type("Endereço do workspace", typed);
    await submit("Continuar no navegador");
    if (!ok) {
      expect(screen.getByRole("alert").textContent).toBe("Informe o endereço do workspace (ex.: minha-empresa)");
      expect(commandCalls(b, "setup_sso_login")).toHaveLength(0);
      return;
    }
    expect(commandCalls(b, "setup_sso_login")[0].args.input).toEqual({ tenant: "minha-empresa", purpose: "sync" });
    expect(screen.getByText("Login pelo SSO concluído como ana@empresa.com.br.")).toBeTruthy();
    expect((screen.getByLabelText("Senha mestra") as HTMLInputElement).value).toBe("");
    type("Senha mestra", "outra senha");
    await submit("Abrir o cofre");
    expect(commandCalls(b, "setup_sso_password")[0].args).toEqual({ password: "outra senha" });
    expect(onSuccess).toHaveBeenCalled();
  });

  it("confirms an unconfirmed e-mail with the 8 digits and signs in again by itself", async () => {
    let confirmed = false;
    const b = bridge({
      setup_login: () => {
        if (!confirmed) fail("EMAIL_NOT_VERIFIED", "confirme seu e-mail antes de entrar")();
        return { email: "ana@empresa.com.br", tenantSlug: "empresa" };
      },
      setup_verify_email: () => {
        confirmed = true;
        return null;
      },
      setup_resend_verification: () => null,
    });
    const success = vi.spyOn(notify, "success");
    const onSuccess = mount();
    await submit("Entrar");
    type("Código de verificação", "1234abc-5678");
    expect((screen.getByLabelText("Código de verificação") as HTMLInputElement).value).toBe("1234-5678");
    await submit("Reenviar código");
    expect((screen.getByLabelText("Código de verificação") as HTMLInputElement).value).toBe("");
    type("Código de verificação", "1234 5678");
    await submit("Confirmar e-mail");
    expect(commandCalls(b, "setup_verify_email")[0].args.input).toEqual({
      email: "ana@empresa.com.br",
      code: "12345678",
      purpose: "sync",
    });
    expect(success).toHaveBeenCalledWith("E-mail confirmado");
    expect(loginInputs(b)).toHaveLength(2);
    expect(onSuccess).toHaveBeenCalled();
  });
});

describe("StorageStep", () => {
  const rights = (admin: boolean) => ({ currentUser: "u", canManageUsers: admin, provisioned: true, bypassesRls: false });

  function mountPostgres() {
    const onDone = vi.fn();
    render(<StorageStep onDone={onDone} />);
    press(/^Servidor PostgreSQL da rede/);
    type("Servidor", "192.168.0.10");
    type("Usuário", "maria");
    type("Senha", "p@ss:w/rd");
    return onDone;
  }
  const continueButton = () => screen.queryByRole("button", { name: "Continuar" }) as HTMLButtonElement | null;

  it("configures the file storage at once in the computer mode", async () => {
    const b = bridge({ setup_storage: () => appStatus() });
    const onDone = vi.fn();
    render(<StorageStep onDone={onDone} />);
    await submit("Continuar");
    expect(commandCalls(b, "setup_storage")[0].args).toEqual({ input: { mode: "sqlite" } });
    expect(onDone).toHaveBeenCalled();
  });

  it("keeps Continuar off after a failed test, and on after a working one until a field changes", async () => {
    let reachable = false;
    const b = bridge({
      setup_test_postgres: () => (reachable ? rights(false) : fail("STORE", "servidor inacessível")()),
      setup_storage: () => appStatus(),
    });
    const onDone = mountPostgres();
    expect(continueButton()!.disabled).toBe(true);
    await submit("Testar conexão");
    expect(screen.getByRole("alert").textContent).toBe("servidor inacessível");
    expect(continueButton()!.disabled).toBe(true);
    reachable = true;
    await submit("Testar conexão");
    expect(commandCalls(b, "setup_test_postgres")[1].args.url).toBe("postgres://maria:p%40ss%3Aw%2Frd@192.168.0.10:5432/tessary?sslmode=verify-full");
    expect(continueButton()!.disabled).toBe(false);
    type("Porta", "5433");
    expect(continueButton()!.disabled).toBe(true);
    await submit("Testar conexão");
    await submit("Continuar");
    expect(commandCalls(b, "setup_storage")[0].args.input).toEqual({
      mode: "postgres",
      url: "postgres://maria:p%40ss%3Aw%2Frd@192.168.0.10:5433/tessary?sslmode=verify-full",
    });
    expect(onDone).toHaveBeenCalled();
  });

  it.each([
    ["", "Porta inválida"],
    ["65536", "Porta inválida"],
  ])("refuses the port %j before testing", async (port, message) => {
    const b = bridge({});
    mountPostgres();
    type("Porta", port);
    await submit("Testar conexão");
    expect(screen.getByRole("alert").textContent).toBe(message);
    expect(commandCalls(b, "setup_test_postgres")).toHaveLength(0);
  });

  it("prepares the server for an administrator and shows the new password once", async () => {
    const b = bridge({
      setup_test_postgres: () => rights(true),
      setup_lan_bootstrap: () => ({ status: appStatus(), user: "maria_silva", password: "Gerada123" }),
      copy_text: () => null,
    });
    const onDone = mountPostgres();
    await submit("Testar conexão");
    expect(continueButton()).toBeNull();
    const prepare = screen.getByRole("button", { name: "Preparar e usar meu usuário" }) as HTMLButtonElement;
    for (const bad of ["ab", "1abc", "maria-silva"]) {
      type("Seu usuário no servidor", bad);
      expect(prepare.disabled).toBe(true);
    }
    type("Seu usuário no servidor", "Maria_Silva");
    await submit("Preparar e usar meu usuário");
    expect(commandCalls(b, "setup_lan_bootstrap")[0].args.name).toBe("maria_silva");
    const dialog = screen.getByRole("dialog", { name: "Servidor preparado" });
    expect(within(dialog).getByText("Senha: Gerada123")).toBeTruthy();
    // Not yet copied: Escape asks first instead of dropping the password.
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.getByRole("dialog", { name: "Fechar sem guardar?" })).toBeTruthy();
    press("Voltar");
    await submit("Copiar senha");
    expect(commandCalls(b, "copy_text")[0].args).toEqual({ text: "Gerada123" });
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(onDone).toHaveBeenCalled();
  });
});

describe("VaultStep", () => {
  const code = "ABCD-EFGH-JKMN-PQRS-TUVW-XYZ2-3456-7890";

  function mountLocal(answers: Answers, change = {}) {
    const b = bridge({
      setup_create_local_vault: () => ({ status: appStatus(), recoveryCode: code }),
      ...answers,
    });
    const onDone = vi.fn();
    showStatus(appStatus({ profiles: [], ...change }));
    render(<VaultStep onDone={onDone} />);
    press(/^Só neste computador/);
    type("E-mail", "ana@casa.com.br");
    type("Senha mestra", "uma senha bem longa");
    type("Confirme a senha mestra", "uma senha bem longa");
    return { b, onDone };
  }

  it.each([
    [{ email: "ana" }, "Informe um e-mail válido"],
    [{ pass: "curta" }, "A senha mestra precisa de pelo menos 12 caracteres"],
    [{ confirm: "outra senha bem longa" }, "As senhas não conferem"],
  ])("refuses %j before creating", async (change, message) => {
    const { b } = mountLocal({});
    if ("email" in change) type("E-mail", change.email);
    if ("pass" in change) {
      type("Senha mestra", change.pass);
      type("Confirme a senha mestra", change.pass);
    }
    if ("confirm" in change) type("Confirme a senha mestra", change.confirm);
    await submit("Criar cofre");
    expect(screen.getByRole("alert").textContent).toBe(message);
    expect(commandCalls(b, "setup_create_local_vault")).toHaveLength(0);
  });

  it("says what the e-mail of a local vault means for unlocking it, in plain words", () => {
    mountLocal({});
    const email = screen.getByLabelText("E-mail");
    const hint = document.getElementById(email.getAttribute("aria-describedby") ?? "")?.textContent ?? "";
    expect(hint).toBe("Identifica o cofre e faz parte da chave que o protege: para desbloquear, digite sempre este mesmo e-mail.");
    expect(hint).not.toMatch(/deriva/);
  });

  it("shows the recovery kit, which no gesture closes until the code was secured", async () => {
    const error = vi.spyOn(notify, "error");
    let saves = 0;
    const { b, onDone } = mountLocal({
      "plugin:dialog|save": () => "/home/ana/tessary-kit-de-recuperacao.txt",
      recovery_kit_save: () => {
        saves += 1;
        if (saves === 1) fail("INVALID_INPUT", "Salve como arquivo .txt")();
        return null;
      },
    });
    await submit("Criar cofre");
    expect(commandCalls(b, "setup_create_local_vault")[0].args).toEqual({
      input: { email: "ana@casa.com.br", password: "uma senha bem longa" },
    });
    const kit = screen.getByRole("dialog", { name: "Kit de recuperação" });
    expect(kit.querySelector(".ts-recovery-code")?.textContent).toBe(code);
    const secured = within(kit).getByRole("button", { name: "Já guardei o código" }) as HTMLButtonElement;
    expect(secured.disabled).toBe(true);

    // Escape, the close button: only the explanation, and no way to close anyway.
    fireEvent.keyDown(document, { key: "Escape" });
    const ask = screen.getByRole("dialog", { name: "Ainda não dá para fechar" });
    expect(within(ask).queryByRole("button", { name: "Fechar mesmo assim" })).toBeNull();
    fireEvent.click(within(ask).getByRole("button", { name: "Voltar" }));
    fireEvent.click(within(kit).getByRole("button", { name: "Fechar" }));
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.getByRole("dialog", { name: "Kit de recuperação" })).toBeTruthy();

    // A failed save leaves it unsecured.
    await submit("Salvar arquivo…");
    expect(error).toHaveBeenCalledWith("Não foi possível salvar o kit de recuperação: salve como arquivo .txt");
    expect(secured.disabled).toBe(true);
    await submit("Salvar arquivo…");
    expect(commandCalls(b, "plugin:dialog|save")[0].args.options).toMatchObject({
      defaultPath: "tessary-kit-de-recuperacao.txt",
      filters: [{ name: "Texto", extensions: ["txt"] }],
    });
    expect(commandCalls(b, "recovery_kit_save")[1].args.input).toEqual({
      path: "/home/ana/tessary-kit-de-recuperacao.txt",
      code,
      email: "ana@casa.com.br",
    });
    expect(secured.disabled).toBe(false);
    expect(onDone).not.toHaveBeenCalled();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(onDone).toHaveBeenCalledTimes(1);
  });

  it("a failed copy leaves the kit unsecured; a working one secures it", async () => {
    let copies = 0;
    mountLocal({
      copy_text: () => {
        copies += 1;
        if (copies === 1) fail("CLIPBOARD", "área de transferência indisponível")();
        return null;
      },
    });
    await submit("Criar cofre");
    const secured = screen.getByRole("button", { name: "Já guardei o código" }) as HTMLButtonElement;
    await submit("Copiar");
    expect(secured.disabled).toBe(true);
    await submit("Copiar");
    expect(secured.disabled).toBe(false);
  });

  it.each([
    [code, ["ABCD-", "EFGH-", "JKMN-", "PQRS-", "TUVW-", "XYZ2-", "3456-", "7890"]],
    ["AAAA", ["AAAA"]],
    ["AA--BB-", ["AA-", "-", "BB-"]],
  ])("shows %s in groups that never split across lines", (shown, groups) => {
    render(<RecoveryKitDialog code={shown} email="a@b.com.br" onClose={vi.fn()} />);
    const text = screen.getByRole("dialog").querySelector(".ts-recovery-code")!;
    // One unbreakable span a group, a break opportunity only after its hyphen; the text is the code unchanged.
    expect([...text.querySelectorAll(".ts-code-group")].map((g) => g.textContent)).toEqual(groups);
    expect(text.querySelectorAll(".ts-code-group > wbr")).toHaveLength(groups.length);
    expect(text.textContent).toBe(shown);
  });

  it("asks to secure a second code shown by the same dialog again", async () => {
    bridge({ copy_text: () => null });
    const onClose = vi.fn();
    const { rerender } = render(<RecoveryKitDialog code="AAAA-1111" email="a@b.com.br" onClose={onClose} />);
    await submit("Copiar");
    const secured = () => (screen.getByRole("button", { name: "Já guardei o código" }) as HTMLButtonElement).disabled === false;
    expect(secured()).toBe(true);
    rerender(<RecoveryKitDialog code="BBBB-2222" email="a@b.com.br" onClose={onClose} />);
    expect(secured()).toBe(false);
    fireEvent.keyDown(document, { key: "Escape" });
    expect(onClose).not.toHaveBeenCalled();
  });

  it.each([
    ["sqlite", "Sem ela, o cofre fica só aqui."],
    ["postgres", "Sem ela, o cofre fica só aqui (no servidor da rede)."],
  ] as const)("names where a %s vault stays", (mode, ending) => {
    bridge({});
    showStatus(appStatus({ profiles: [], storage: { ...appStatus().storage!, mode } }));
    render(<VaultStep onDone={vi.fn()} />);
    expect(screen.getByText((t) => t.endsWith(ending))).toBeTruthy();
  });

  it("offers the vaults already in the database", () => {
    bridge({});
    const onDone = vi.fn();
    showStatus(appStatus({ profiles: [profile("ana"), profile("bia")] }));
    render(<VaultStep onDone={onDone} />);
    expect(screen.getByText((t) => t.startsWith("Este arquivo do cofre já tem 2 cofres (ana@exemplo.com.br, bia@exemplo.com.br)."))).toBeTruthy();
    press("Usar cofre existente");
    expect(onDone).toHaveBeenCalled();
  });

  const onPostgres = {
    mode: "postgres",
    location: "db.local:5432/tessary",
    pendingMigrations: [],
    attachments: true,
    attachmentsFolder: null,
  } as const;
  it.each([
    [
      "one vault",
      ["ana"],
      null,
      "Este arquivo do cofre já tem o cofre de ana@exemplo.com.br. Para abri-lo, clique em Usar cofre existente e digite a senha mestra dele.",
    ],
    [
      "two vaults",
      ["ana", "bia"],
      null,
      "Este arquivo do cofre já tem 2 cofres (ana@exemplo.com.br, bia@exemplo.com.br). Para abrir um deles, clique em Usar cofre existente, escolha o cofre e digite a senha mestra dele.",
    ],
    [
      "one vault on a server",
      ["ana"],
      onPostgres,
      "Este banco de dados já tem o cofre de ana@exemplo.com.br. Para abri-lo, clique em Usar cofre existente e digite a senha mestra dele.",
    ],
  ] as const)("says what to do with %s already there, naming the button it offers", (_label, names, storage, text) => {
    const status = appStatus({ profiles: names.map((n) => profile(n)) });
    expect(existingVaults(storage ? { ...status, storage: { ...storage, pendingMigrations: [] } } : status)).toBe(text);
    expect(text).toContain("Usar cofre existente");
  });

  it.each([
    ["as a step of the wizard, with its heading", true, 1],
    ["inside the dialog that names it, without one", false, 0],
  ] as const)("shows the vault step %s", (_label, titled, headings) => {
    bridge({});
    showStatus(appStatus({ profiles: [profile("ana")] }));
    render(<VaultStep onDone={vi.fn()} titled={titled} />);
    expect(screen.queryAllByRole("heading", { name: "Sincronizar com a Conta Tessary?" })).toHaveLength(headings);
  });

  it("creates the synchronised vault of a pending sign-in, or forgets it", async () => {
    const b = bridge({ setup_create_account_vault: () => appStatus(), setup_logout: () => null });
    const onDone = vi.fn();
    const pendingLogin = { email: "ana@empresa.com.br", tenantSlug: "empresa", serverUrl: null };
    showStatus(appStatus({ profiles: [], pendingLogin }));
    render(<VaultStep onDone={onDone} />);
    expect(screen.getByText("A senha mestra deste cofre é a mesma da Conta Tessary.")).toBeTruthy();
    await submit("Usar outra conta");
    expect(commandCalls(b, "setup_logout")).toHaveLength(1);
    await submit("Criar cofre sincronizado");
    expect(commandCalls(b, "setup_create_account_vault")).toHaveLength(1);
    expect(onDone).toHaveBeenCalledTimes(2);
  });

  it("shows the availability of the last address checked, whatever order the answers come in", async () => {
    const answers = new Map<string, ReturnType<typeof deferred<unknown>>>();
    bridge({
      setup_check_slug: (args) => {
        const answer = deferred<unknown>();
        answers.set(args.slug as string, answer);
        return answer.promise;
      },
    });
    showStatus(appStatus({ profiles: [] }));
    render(<VaultStep onDone={vi.fn()} />);
    press(/^Sincronizar/);
    fireEvent.click(screen.getByRole("tab", { name: "Criar conta" }));
    const address = screen.getByLabelText("Endereço do workspace") as HTMLInputElement;
    type("Endereço do workspace", "padaria-antiga");
    fireEvent.blur(address);
    type("Endereço do workspace", "padaria-nova");
    fireEvent.blur(address);
    answers.get("padaria-nova")!.resolve({ available: true, reason: null });
    await act(settle);
    answers.get("padaria-antiga")!.resolve({ available: false, reason: "Em uso" });
    await act(settle);
    expect(screen.getByText("padaria-nova.tessary.com.br está disponível")).toBeTruthy();
    expect(screen.queryByText("Em uso")).toBeNull();
  });

  it("registers an account, confirms its e-mail and returns to sign-in with it", async () => {
    const b = bridge({
      setup_check_slug: (args) => (args.slug === "padaria-sao-joao" ? { available: true, reason: null } : { available: false, reason: "Em uso" }),
      setup_register: () => null,
      setup_verify_email: () => null,
    });
    showStatus(appStatus({ profiles: [] }));
    render(<VaultStep onDone={vi.fn()} />);
    press(/^Sincronizar/);
    fireEvent.click(screen.getByRole("tab", { name: "Criar conta" }));
    type("Seu nome", "Ana");
    type("E-mail", " Ana@Padaria.com.br ");
    type("Empresa", "Padaria São João");
    fireEvent.blur(screen.getByLabelText("Empresa"));
    await act(settle);
    const address = screen.getByLabelText("Endereço do workspace") as HTMLInputElement;
    expect(address.value).toBe("padaria-sao-joao");
    expect(screen.getByText("padaria-sao-joao.tessary.com.br está disponível")).toBeTruthy();
    // A hand-edited address stops following the company and is checked when left.
    type("Endereço do workspace", "ab");
    type("Empresa", "Outra Empresa");
    expect(address.value).toBe("ab");
    fireEvent.blur(address);
    await act(settle);
    expect(screen.getByRole("alert").textContent).toBe("Use pelo menos 3 caracteres");
    expect((screen.getByRole("button", { name: "Criar conta" }) as HTMLButtonElement).disabled).toBe(true);
    type("Endereço do workspace", "padaria-sao-joao");
    type("Senha mestra", "uma senha bem longa");
    type("Confirme a senha mestra", "uma senha bem longa");
    type("Dica da senha (opcional)", "é UMA SENHA BEM LONGA");
    await submit("Criar conta");
    expect(screen.getByRole("alert").textContent).toBe("A dica não pode conter a senha");
    type("Dica da senha (opcional)", "");
    await submit("Criar conta");
    expect(commandCalls(b, "setup_register")[0].args.input).toEqual({
      email: "Ana@Padaria.com.br",
      name: "Ana",
      password: "uma senha bem longa",
      company: "Outra Empresa",
      slug: "padaria-sao-joao",
    });
    type("Código de verificação", "1234-5678");
    await submit("Confirmar e-mail");
    expect(commandCalls(b, "setup_verify_email")[0].args.input).toEqual({
      email: "ana@padaria.com.br",
      code: "12345678",
      purpose: "sync",
    });
    expect(screen.getByRole("tab", { name: "Conta Tessary" }).getAttribute("aria-selected")).toBe("true");
    expect((screen.getByLabelText("E-mail") as HTMLInputElement).value).toBe("ana@padaria.com.br");
  });
});

describe("a refusal of the typed values", () => {
  const toRegister = () => {
    showStatus(appStatus({ profiles: [] }));
    render(<VaultStep onDone={vi.fn()} />);
    press(/^Sincronizar/);
    fireEvent.click(screen.getByRole("tab", { name: "Criar conta" }));
    type("Seu nome", "Ana");
    type("E-mail", "ana@padaria.com.br");
    type("Empresa", "Padaria");
    type("Endereço do workspace", "padaria");
    type("Senha mestra", "uma senha bem longa");
  };
  const toLocal = () => {
    showStatus(appStatus({ profiles: [] }));
    render(<VaultStep onDone={vi.fn()} />);
    press(/^Só neste computador/);
    type("E-mail", "ana@casa.com.br");
    type("Senha mestra", "uma senha bem longa");
  };
  const toLogin = () => render(<LoginForm purpose="sync" onSuccess={vi.fn()} />);
  const toPostgres = () => {
    render(<StorageStep onDone={vi.fn()} />);
    press(/^Servidor PostgreSQL da rede/);
    type("Servidor", "192.168.0.10");
    type("Usuário", "maria");
    type("Porta", "");
  };

  // Each form: how to reach it, the press, the refusal, edits that still
  // break the same rule, then the edit that corrects it.
  it.each<[string, () => unknown, string, string, Edit[], Edit]>([
    [
      "the local vault",
      toLocal,
      "Criar cofre",
      "As senhas não conferem",
      [["Confirme a senha mestra", "uma senha"]],
      ["Confirme a senha mestra", "uma senha bem longa"],
    ],
    [
      "the registration",
      toRegister,
      "Criar conta",
      "As senhas não conferem",
      [["Confirme a senha mestra", "outra"]],
      ["Confirme a senha mestra", "uma senha bem longa"],
    ],
    [
      "the sign-in",
      toLogin,
      "Entrar",
      "Informe um e-mail válido",
      [
        ["E-mail", "ana@"],
        ["Senha mestra", "x"],
      ],
      ["E-mail", "ana@casa.com.br"],
    ],
    ["the storage", toPostgres, "Testar conexão", "Porta inválida", [["Porta", "65536"]], ["Porta", "5433"]],
    [
      "the SSO sign-in",
      () => {
        toLogin();
        press("Entrar com o SSO da empresa");
      },
      "Continuar no navegador",
      "Informe o endereço do workspace (ex.: minha-empresa)",
      [["Endereço do workspace", "a"]],
      ["Endereço do workspace", "minha-empresa"],
    ],
    [
      "the e-mail code",
      () => render(<EmailVerifyForm email="ana@casa.com.br" purpose="sync" onVerified={vi.fn()} />),
      "Confirmar e-mail",
      "Digite o código de 8 dígitos que enviamos por e-mail",
      [["Código de verificação", "1234-567"]],
      ["Código de verificação", "1234-5678"],
    ],
  ])("%s: stays while the same rule fails and goes once corrected, without a command", async (_form, reach, button, message, same, fixed) => {
    const b = bridge({});
    reach();
    await submit(button);
    await expectRefusalUntilCorrected(message, same, fixed);
    expect(b.calls.filter((c) => c.command !== "setup_check_slug")).toEqual([]);
  });

  it("the sign-in's code: goes once six digits are typed; the credentials' refusal goes with another step or a corrected field", async () => {
    bridge({ setup_login: fail("TWO_FACTOR_REQUIRED", "x", { providers: [0] }) });
    render(<LoginForm purpose="sync" onSuccess={vi.fn()} />);
    type("E-mail", "ana@casa.com.br");
    await submit("Entrar");
    expect(screen.getByRole("alert").textContent).toBe("Informe a senha mestra");
    // Another step opened afresh leaves it behind, as before.
    press("Entrar com o SSO da empresa");
    press("Voltar");
    expect(screen.queryByRole("alert")).toBeNull();
    await submit("Entrar");
    type("Senha mestra", "senha mestra longa");
    expect(screen.queryByRole("alert")).toBeNull();
    await submit("Entrar");
    type("Código de verificação", "12345");
    await submit("Verificar");
    expect(screen.getByRole("alert").textContent).toBe("O código tem de 6 a 8 números");
    type("Código de verificação", "1234");
    expect(screen.getByRole("alert").textContent).toBe("O código tem de 6 a 8 números");
    type("Código de verificação", "123456");
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("a command's failure still stays until the next press", async () => {
    bridge({ setup_create_local_vault: fail("PROFILE_EXISTS", "Já existe um cofre com este e-mail") });
    toLocal();
    type("Confirme a senha mestra", "uma senha bem longa");
    await submit("Criar cofre");
    expect(screen.getByRole("alert").textContent).toBe("Já existe um cofre com este e-mail");
    type("E-mail", "ana@outra.com.br");
    expect(screen.getByRole("alert").textContent).toBe("Já existe um cofre com este e-mail");
  });
});

describe("SetupWizard", () => {
  const noStorage = appStatus({ storage: null, setupComplete: false, profiles: [] });
  const markers = () =>
    within(screen.getByRole("complementary", { name: "Etapas da configuração" }))
      .getAllByRole("listitem")
      .map((li) => (li.getAttribute("aria-current") ? "current" : li.className.includes("done") ? "done" : "later"));

  it("starts with the welcome page and moves to the storage on Começar", async () => {
    bridge({});
    showStatus(noStorage);
    render(<SetupWizard />);
    expect(screen.getByRole("heading", { name: "Bem-vindo ao Tessary para Linux" })).toBeTruthy();
    expect(markers()).toEqual(["current", "later", "later", "later"]);
    press("Começar");
    expect(await screen.findByRole("heading", { name: "Onde guardar o cofre" })).toBeTruthy();
    expect(markers()).toEqual(["done", "current", "later", "later"]);
    expect(screen.getByText("Versão 1.0.4")).toBeTruthy();
  });

  it("moves on to the preferences once a vault exists even if the status still points at the vault step", async () => {
    const pendingLogin = { email: "ana@empresa.com.br", tenantSlug: "empresa", serverUrl: null };
    const pending = appStatus({ setupComplete: false, profiles: [], pendingLogin });
    bridge({
      app_status: () => appStatus({ setupComplete: false, pendingLogin, profiles: [profile("p1", true)] }),
      setup_create_account_vault: () => appStatus(),
    });
    showStatus(pending);
    render(<SetupWizard />);
    expect(markers()).toEqual(["done", "done", "current", "later"]);
    await screen.findByRole("button", { name: "Criar cofre sincronizado" });
    await submit("Criar cofre sincronizado");
    expect(screen.getByRole("heading", { name: "Últimos ajustes" })).toBeTruthy();
  });

  it("finishes with the chosen preferences; start with the session is off whatever the status says", async () => {
    const status = appStatus({ setupComplete: false, settings: { ...appStatus().settings, startWithWindows: true } });
    const b = bridge({ setup_finish: () => status, app_status: () => status });
    showStatus(status);
    render(<SetupWizard />);
    const lock = screen.getByLabelText("Bloquear o cofre após inatividade") as HTMLSelectElement;
    expect(Array.from(lock.options).map((o) => o.text)).toEqual(["1 min", "5 min", "10 min", "15 min", "30 min", "60 min"]);
    const shortcut = screen.getByLabelText("Atalho para abrir o Tessary") as HTMLSelectElement;
    expect(Array.from(shortcut.options).map((o) => o.text)).toEqual([
      "Desligado",
      "Ctrl + Alt + N",
      "Ctrl + Shift + Espaço",
      "Ctrl + Alt + Espaço",
      "Ctrl + Shift + K",
    ]);
    expect(screen.getByRole("switch", { name: "Iniciar com o sistema" }).getAttribute("aria-checked")).toBe("false");
    fireEvent.change(lock, { target: { value: "5" } });
    fireEvent.change(shortcut, { target: { value: "" } });
    await submit("Concluir");
    expect(commandCalls(b, "setup_finish")[0].args.input).toEqual({ autoLockMinutes: 5, startWithWindows: false, globalShortcut: "" });
    await waitFor(() => expect(commandCalls(b, "app_status")).toHaveLength(1));
  });
});
