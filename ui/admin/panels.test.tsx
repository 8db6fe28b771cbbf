import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppStatus } from "../api/types";
import { deferred, FakeBridge, uninstallBridge } from "../bridge/fake-bridge";
import { notify } from "../kit";
import { settle, showStatus } from "../stores/test-bridge";
import { IpRestrictionPanel } from "./IpRestrictionPanel";
import type { Member } from "./members";
import { AdminOverview } from "./AdminOverview";
import { OrgAccessPanel } from "./OrgAccessPanel";
import { ScimPanel } from "./ScimPanel";
import { SsoPanel } from "./AdminSso";
import { AdminRoles } from "./AdminRoles";

type Route = (body: unknown) => unknown;

/** The administration requests answered by method and path; anything else is refused. */
function adminBridge(routes: Record<string, Route>, extra: Record<string, (args: Record<string, unknown>) => unknown> = {}): FakeBridge {
  const b = new FakeBridge().answer("admin_request", (args) => {
    const route = routes[`${args.method} ${args.path}`];
    if (!route) throw { code: "NOT_SCRIPTED", message: `sem resposta para ${args.method} ${args.path}` };
    return route(args.body);
  });
  for (const [command, fn] of Object.entries(extra)) b.answer(command, fn);
  return b.install();
}
const sent = (b: FakeBridge, method: string, path: string) =>
  b.calls.filter((c) => c.command === "admin_request" && c.args.method === method && c.args.path === path).map((c) => c.args.body);
const show = async (node: React.ReactNode) => {
  render(node);
  await act(settle);
};
const press = async (name: string) => {
  fireEvent.click(screen.getByRole("button", { name }));
  await act(settle);
};

beforeEach(() => {
  vi.spyOn(notify, "success");
  vi.spyOn(notify, "error");
});
afterEach(() => {
  cleanup();
  uninstallBridge();
  vi.restoreAllMocks();
});

describe("SsoPanel's switch", { timeout: 20_000 }, () => {
  const stored = {
    Enabled: true,
    CallbackUrl: "https://conta/cb",
    Data: { Authority: "https://idp.acme.com", ClientId: "tessary", ClientSecret: "x", SsoIdentifier: "acme" },
  };

  it("saves the stored settings with the new value and keeps the half-edited fields as typed", async () => {
    const b = adminBridge({ "GET /api/tenant/sso": () => stored, "POST /api/tenant/sso": () => ({}) });
    await show(<SsoPanel />);
    fireEvent.change(screen.getByLabelText("Authority URL"), { target: { value: "https://meio-digitad" } });
    fireEvent.change(screen.getByLabelText("Client ID"), { target: { value: "" } });
    fireEvent.click(screen.getByRole("switch", { name: "SSO habilitado" }));
    await act(settle);
    expect(sent(b, "POST", "/api/tenant/sso")).toStrictEqual([
      { enabled: false, authority: "https://idp.acme.com", clientId: "tessary", ssoIdentifier: "acme" },
    ]);
    expect(notify.success).toHaveBeenCalledWith("SSO salvo");
    expect((screen.getByLabelText("Authority URL") as HTMLInputElement).value).toBe("https://meio-digitad");
    expect(screen.getByRole("switch", { name: "SSO habilitado" }).getAttribute("aria-checked")).toBe("false");
  });

  it("without a configuration only changes the form", async () => {
    const b = adminBridge({ "GET /api/tenant/sso": () => ({ Enabled: false, CallbackUrl: "https://conta/cb" }) });
    await show(<SsoPanel />);
    fireEvent.click(screen.getByRole("switch", { name: "SSO habilitado" }));
    await act(settle);
    expect(sent(b, "POST", "/api/tenant/sso")).toStrictEqual([]);
    expect(screen.getByRole("switch", { name: "SSO habilitado" }).getAttribute("aria-checked")).toBe("true");
  });

  it("shows a failed load over an empty form that still takes typing, and saving it reads what the server then holds", async () => {
    let reads = 0;
    const b = adminBridge({
      "GET /api/tenant/sso": () => {
        reads += 1;
        if (reads === 1) throw { code: "NETWORK", message: "Sem conexão com o servidor" };
        return stored;
      },
      "POST /api/tenant/sso": () => ({}),
    });
    await show(<SsoPanel />);
    expect(screen.getByRole("alert").textContent).toBe("Sem conexão com o servidor");
    expect(screen.getByText("SSO ainda não configurado")).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Authority URL"), { target: { value: "https://idp.acme.com" } });
    fireEvent.change(screen.getByLabelText("Client ID"), { target: { value: "tessary" } });
    expect((screen.getByLabelText("Authority URL") as HTMLInputElement).value).toBe("https://idp.acme.com");
    await press("Salvar");
    expect(sent(b, "POST", "/api/tenant/sso")).toHaveLength(1);
    expect(reads).toBe(2);
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByText("SSO configurado via OIDC")).toBeTruthy();
    expect((screen.getByLabelText("Identificador SSO") as HTMLInputElement).value).toBe("acme");
  });

  it("after a failed first load, a save and the reading that follows it keep the form shown with Salvar busy, not the loading state", async () => {
    const saved = deferred<unknown>();
    const reread = deferred<unknown>();
    let reads = 0;
    adminBridge({
      "GET /api/tenant/sso": () => {
        reads += 1;
        if (reads === 1) throw { code: "NETWORK", message: "Sem conexão com o servidor" };
        return reread.promise;
      },
      "POST /api/tenant/sso": () => saved.promise,
    });
    await show(<SsoPanel />);
    fireEvent.change(screen.getByLabelText("Authority URL"), { target: { value: "https://idp.acme.com" } });
    fireEvent.change(screen.getByLabelText("Client ID"), { target: { value: "tessary" } });
    await press("Salvar");
    const saving = (phase: string) => {
      expect(screen.queryByRole("status", { name: "Carregando SSO" }), phase).toBeNull();
      expect(screen.getByRole("button", { name: "Salvar" }).getAttribute("aria-busy"), phase).toBe("true");
      expect((screen.getByLabelText("Authority URL") as HTMLInputElement).value, phase).toBe("https://idp.acme.com");
    };
    saving("while the save runs");
    await act(async () => {
      saved.resolve({});
      await settle();
    });
    expect(reads).toBe(2);
    saving("while the saved settings are read");
    await act(async () => {
      reread.resolve(stored);
      await settle();
    });
    expect(screen.getByRole("button", { name: "Salvar" }).getAttribute("aria-busy")).toBeNull();
    expect(screen.getByText("SSO configurado via OIDC")).toBeTruthy();
  });

  it("refuses an http authority that only starts like this computer's", async () => {
    const b = adminBridge({ "GET /api/tenant/sso": () => ({}) });
    await show(<SsoPanel />);
    fireEvent.change(screen.getByLabelText("Authority URL"), { target: { value: "http://localhost.evil.example" } });
    fireEvent.change(screen.getByLabelText("Client ID"), { target: { value: "tessary" } });
    await press("Salvar");
    expect(screen.getByRole("alert").textContent).toBe("Use https:// no provedor");
    expect(sent(b, "POST", "/api/tenant/sso")).toStrictEqual([]);
  });
});

describe("AdminRoles", { timeout: 20_000 }, () => {
  const permission = { id: "p1", resource: "members", action: "read" };
  const role = (id: string, name: string) => ({ id, name, description: "", isSystem: false, permissions: [] });

  it("reads the roles again after a save and keeps the saved role open; a refused save keeps the edit", async () => {
    let roles = [role("r1", "Suporte"), role("r2", "Financeiro")];
    let refuse = true;
    const b = adminBridge({
      "GET /api/tenant/roles": () => ({ data: roles }),
      "GET /api/tenant/permissions": () => ({ data: [permission] }),
      "GET /api/tenant/members": () => ({ data: [] }),
      "PUT /api/tenant/roles/r2": (body) => {
        if (refuse) throw { code: "CONFLICT", message: "Já existe um papel com esse nome" };
        roles = [role("r1", "Suporte"), role("r2", (body as { name: string }).name)];
        return {};
      },
    });
    await show(<AdminRoles />);
    expect(screen.getByRole("button", { name: /^Suporte/ }).getAttribute("aria-current")).toBe("true");
    fireEvent.click(screen.getByRole("button", { name: /^Financeiro/ }));
    fireEvent.change(screen.getByLabelText("Nome"), { target: { value: "Financeiro 2" } });
    await press("Salvar");
    expect(screen.getByRole("alert").textContent).toBe("Já existe um papel com esse nome");
    expect((screen.getByLabelText("Nome") as HTMLInputElement).value).toBe("Financeiro 2");
    refuse = false;
    await press("Salvar");
    expect(sent(b, "PUT", "/api/tenant/roles/r2")).toHaveLength(2);
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByRole("button", { name: /^Financeiro 2/ }).getAttribute("aria-current")).toBe("true");
    expect((screen.getByLabelText("Nome") as HTMLInputElement).value).toBe("Financeiro 2");
  });
});

describe("ScimPanel's token dialog", { timeout: 20_000 }, () => {
  const status = { profiles: [], unlockedProfileId: null, accountServerUrl: "https://conta.acme.com" } as unknown as AppStatus;
  const org = { Id: "0c9a3f2e-6b1d-4e8a-9f70-1a2b3c4d5e6f", Name: "Acme", Type: 0, Status: 2 };

  it("asks before Escape drops a token that was not copied, and lets it go once copied", async () => {
    adminBridge(
      {
        "GET /api/organizations": () => ({ Data: [org] }),
        [`GET /api/organizations/${org.Id}/scim`]: () => ({ HasToken: false }),
        [`POST /api/organizations/${org.Id}/scim/token`]: () => ({ Token: "scim-segredo-1" }),
      },
      { copy_text: () => null },
    );
    showStatus(status);
    await show(<ScimPanel />);
    await press("Gerar token");
    const dialog = screen.getByRole("dialog", { name: "Token SCIM" });
    expect(dialog.textContent).toContain("scim-segredo-1");
    expect((screen.getByRole("button", { name: "Já guardei" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(document, { key: "Escape" });
    await act(settle);
    expect(screen.getByRole("dialog", { name: "Fechar sem guardar?" })).toBeTruthy();
    await press("Voltar");
    expect(screen.getByRole("dialog", { name: "Token SCIM" }).textContent).toContain("scim-segredo-1");
    await press("Copiar token");
    expect(notify.success).toHaveBeenCalledWith("Token copiado");
    await press("Já guardei");
    expect(screen.queryByRole("dialog", { name: "Token SCIM" })).toBeNull();
  });
});

describe("IpRestrictionPanel", { timeout: 20_000 }, () => {
  it("shows a failed load with a retry instead of hiding the panel", async () => {
    let fail = true;
    adminBridge({
      "GET /api/tenant/ip-restriction": () => {
        if (fail) throw { code: "NETWORK", message: "Sem conexão com o servidor" };
        return { data: { enabled: true, entries: [{ cidr: "10.0.0.0/24" }], currentIp: "10.0.0.7" } };
      },
    });
    await show(<IpRestrictionPanel />);
    expect(screen.getByRole("alert").textContent).toContain("Sem conexão com o servidor");
    fail = false;
    await press("Tentar de novo");
    expect(screen.getByRole("switch", { name: "Ativar restrição por IP" }).getAttribute("aria-checked")).toBe("true");
    expect(screen.getByRole("list", { name: "Faixas permitidas" }).textContent).toContain("10.0.0.0/24");
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("warns when the current address is outside every range, and not once it is added", async () => {
    adminBridge({
      "GET /api/tenant/ip-restriction": () => ({ data: { enabled: true, entries: [{ cidr: "192.168.0.0/16" }], currentIp: "10.0.0.7" } }),
    });
    await show(<IpRestrictionPanel />);
    expect(screen.getByRole("alert").textContent).toMatch(/^Seu IP atual não está em nenhuma faixa/);
    await press("Adicionar meu IP");
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByRole("status").textContent).toBe("Alterações não salvas: a lista do servidor só muda depois de Salvar.");
  });
});

describe("OrgAccessPanel", { timeout: 20_000 }, () => {
  const member = (userId: string): Member => ({ memberId: `m-${userId}`, userId, email: `${userId}@acme.com` });
  const row = (orgId: string) => ({ orgId, orgName: `Org ${orgId}`, isMember: false, accessAll: false, collections: [] });
  const panel = (who: Member | null, onClose = () => undefined) => <OrgAccessPanel member={who} onClose={onClose} onSaved={() => undefined} />;

  it("keeps the edits through a refused save, and opens another member without that failure", async () => {
    adminBridge({
      "GET /api/tenant/org-access/u1": () => ({ data: [row("a")] }),
      "GET /api/tenant/org-access/u2": () => ({ data: [row("b")] }),
      "PUT /api/tenant/org-access/u1": () => {
        throw { code: "HTTP_400", message: "recusado" };
      },
    });
    const view = render(panel(member("u1")));
    await act(settle);
    fireEvent.click(screen.getByRole("checkbox", { name: "Org a" }));
    await press("Salvar acesso");
    expect(screen.getByRole("alert").textContent).toContain("recusado");
    expect((screen.getByRole("checkbox", { name: "Org a" }) as HTMLInputElement).checked).toBe(true);
    view.rerender(panel(member("u2")));
    await act(settle);
    expect(screen.queryByRole("alert")).toBeNull();
    expect((screen.getByRole("checkbox", { name: "Org b" }) as HTMLInputElement).checked).toBe(false);
  });

  it("tells of a list that cannot be read and closes", async () => {
    adminBridge({});
    const onClose = vi.fn();
    await show(panel(member("u1"), onClose));
    expect(notify.error).toHaveBeenCalledTimes(1);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe("AdminOverview's recent events", { timeout: 20_000 }, () => {
  it("draw the small category icon in each row", async () => {
    adminBridge({
      "GET /api/tenant": () => ({ data: { id: "t1", name: "Acme" } }),
      "POST /api/tenant/audit-log/search": () => ({
        data: [
          { id: "e1", category: "auth", label: "Entrou", userEmail: "ana@acme.com", date: "2026-01-01T00:00:00Z" },
          { id: "e2", category: "vault", label: "Item criado", date: "2026-01-01T00:00:00Z" },
        ],
      }),
    });
    await show(<AdminOverview roles={["admin"]} />);
    const rows = screen.getByText("Entrou").closest("ul")!.querySelectorAll("li");
    expect(rows).toHaveLength(2);
    for (const row of rows) {
      const icon = row.querySelector(".ts-category-icon")!;
      expect(icon.classList).toContain("ts-category-sm");
      expect(icon.classList).not.toContain("ts-category-md");
    }
  });
});
