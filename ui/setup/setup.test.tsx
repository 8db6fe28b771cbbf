import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge, uninstallBridge } from "../bridge/fake-bridge";
import { notify } from "../kit";
import { initialStatusState, statusStore } from "../stores/status";
import { appStatus, commandCalls, profile, settle } from "../stores/test-bridge";
import { LoginForm } from "./LoginForm";
import { SetupWizard } from "./SetupWizard";
import { StorageStep } from "./StorageStep";
import { VaultStep } from "./VaultStep";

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
        if (round === 1) fail("TWO_FACTOR_REQUIRED", "verificação em duas etapas necessária", { providers: [0, 1, 4], emailHint: "a***@empresa.com.br" })();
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
          fail("TENANT_SELECTION_REQUIRED", "x", { memberships: [{ id: "1", slug: "matriz", name: "Matriz" }, { id: "2", slug: "filial" }] })();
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
    expect(commandCalls(b, "setup_test_postgres")[1].args.url).toBe(
      "postgres://maria:p%40ss%3Aw%2Frd@192.168.0.10:5432/tessary?sslmode=verify-full",
    );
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
