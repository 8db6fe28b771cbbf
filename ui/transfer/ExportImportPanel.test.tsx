import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CollectionView, OrganizationSummary } from "../api/types";
import { FakeBridge, uninstallBridge } from "../bridge/fake-bridge";
import { notify } from "../kit";
import { initialVaultState, vaultStore } from "../stores/vault";
import { commandCalls, deferred, settle } from "../stores/test-bridge";
import { ExportImportPanel } from "./ExportImportPanel";

type Answers = Record<string, (args: Record<string, unknown>) => unknown>;

const listing = { items: [], folders: [], organizations: [], collections: [], pending: 0, conflicts: 0 };

function bridge(answers: Answers): FakeBridge {
  const b = new FakeBridge().answer("vault_list", () => listing);
  for (const [command, fn] of Object.entries(answers)) b.answer(command, fn);
  return b.install();
}
const fail = (code: string, message: string) => () => {
  throw { code, message };
};
const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const select = (label: string) => screen.getByLabelText(label) as HTMLSelectElement;
const type = (label: string, value: string) => fireEvent.change(field(label), { target: { value } });
const choose = (label: string, value: string) => fireEvent.change(select(label), { target: { value } });
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const press = async (name: string) => {
  fireEvent.click(button(name));
  await act(settle);
};

const org = (id: string, usable = true): OrganizationSummary => ({ id, name: `Org ${id}`, orgType: 0, usable, keyChanged: false });
const collections: CollectionView[] = [
  { id: "c1", organizationId: "o1", name: "Financeiro" },
  { id: "c2", organizationId: "o2", name: "TI" },
];

let success: ReturnType<typeof vi.spyOn>;
let error: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  vaultStore.setState({ ...initialVaultState });
  success = vi.spyOn(notify, "success");
  error = vi.spyOn(notify, "error");
});
afterEach(() => {
  cleanup();
  uninstallBridge();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("ExportImportPanel export", () => {
  it("needs 8 characters of file password, then saves under today's UTC name and empties both passwords", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2026-12-31T23:30:00-03:00"));
    const b = bridge({ "plugin:dialog|save": () => "/home/ana/cofre.json", export_vault: () => ({ written: 3, skipped: 0 }) });
    render(<ExportImportPanel />);
    expect(select("Formato").value).toBe("json_protected");
    expect(button("Exportar…").disabled).toBe(true);
    type("Senha mestra", "mestra-certa");
    type("Senha do arquivo", "1234567");
    expect(button("Exportar…").disabled).toBe(true);
    type("Senha do arquivo", "12345678");
    expect(button("Exportar…").disabled).toBe(false);
    await press("Exportar…");
    expect(commandCalls(b, "plugin:dialog|save")[0].args).toEqual({
      options: { title: "Exportar cofre", defaultPath: "tessary-exportacao-2027-01-01.json", filters: [{ name: "JSON", extensions: ["json"] }] },
    });
    expect(commandCalls(b, "export_vault").map((c) => c.args)).toEqual([
      { input: { path: "/home/ana/cofre.json", format: "json_protected", password: "12345678", masterPassword: "mestra-certa" } },
    ]);
    expect(success).toHaveBeenCalledWith("3 itens exportados");
    expect(field("Senha do arquivo").value).toBe("");
    expect(field("Senha mestra").value).toBe("");
    expect(select("Formato").value).toBe("json_protected");
  });

  it.each([
    ["json", "JSON", "json"],
    ["csv", "CSV", "csv"],
  ])("%s: warns of plain text, asks no file password and sends none", async (format, filter, extension) => {
    const b = bridge({ "plugin:dialog|save": () => `/h/x.${extension}`, export_vault: () => ({ written: 1, skipped: 0 }) });
    render(<ExportImportPanel />);
    type("Senha do arquivo", "typed-before-switch");
    choose("Formato", format);
    expect(screen.queryByLabelText("Senha do arquivo")).toBeNull();
    expect(screen.getByText(/O arquivo terá suas senhas em texto puro/)).toBeTruthy();
    expect(button("Exportar…").disabled).toBe(true);
    type("Senha mestra", "mestra");
    expect(button("Exportar…").disabled).toBe(false);
    await press("Exportar…");
    const options = commandCalls(b, "plugin:dialog|save")[0].args.options as { filters: unknown };
    expect(options.filters).toEqual([{ name: filter, extensions: [extension] }]);
    const input = commandCalls(b, "export_vault")[0].args.input as Record<string, unknown>;
    expect(input).toStrictEqual({ path: `/h/x.${extension}`, format, masterPassword: "mestra" });
    expect(success).toHaveBeenCalledWith("1 item exportado");
  });

  it("shows a refusal and keeps both passwords typed", async () => {
    bridge({ "plugin:dialog|save": () => "/h/x.json", export_vault: fail("WRONG_PASSWORD", "Senha mestra incorreta") });
    render(<ExportImportPanel />);
    type("Senha do arquivo", "12345678");
    type("Senha mestra", "errada");
    await press("Exportar…");
    expect(error).toHaveBeenCalledWith("Não foi possível exportar: senha mestra incorreta");
    expect(success).not.toHaveBeenCalled();
    expect(field("Senha do arquivo").value).toBe("12345678");
    expect(field("Senha mestra").value).toBe("errada");
    expect(button("Exportar…").disabled).toBe(false);
  });

  it("refuses a file password of eight UTF-16 units but four characters before any dialog", async () => {
    const b = bridge({});
    render(<ExportImportPanel />);
    type("Senha do arquivo", "😀😀😀😀");
    type("Senha mestra", "mestra");
    await press("Exportar…");
    expect(error).toHaveBeenCalledWith("A senha do arquivo precisa de pelo menos 8 caracteres");
    expect(b.calls).toHaveLength(0);
  });

  it("does nothing and shows nothing when the save dialog is cancelled", async () => {
    const b = bridge({ "plugin:dialog|save": () => null });
    render(<ExportImportPanel />);
    type("Senha do arquivo", "12345678");
    type("Senha mestra", "mestra");
    await press("Exportar…");
    expect(commandCalls(b, "export_vault")).toHaveLength(0);
    expect(success).not.toHaveBeenCalled();
    expect(error).not.toHaveBeenCalled();
    expect(field("Senha mestra").value).toBe("mestra");
  });
});

describe("ExportImportPanel import", () => {
  it("with no usable organization imports into the personal vault, reports the count and reloads the vault", async () => {
    vaultStore.setState({ organizations: [org("o3", false)], collections });
    const b = bridge({ "plugin:dialog|open": () => "/h/senhas.csv", import_vault: () => 12 });
    render(<ExportImportPanel />);
    expect(screen.queryByLabelText("Importar para")).toBeNull();
    expect(screen.queryByLabelText("Coleção")).toBeNull();
    type("Senha do arquivo (se for protegido)", "arquivo");
    await press("Escolher arquivo…");
    expect(commandCalls(b, "plugin:dialog|open")[0].args).toEqual({
      options: { title: "Importar itens", multiple: false, filters: [{ name: "JSON ou CSV", extensions: ["json", "csv"] }] },
    });
    expect(commandCalls(b, "import_vault")[0].args).toStrictEqual({ input: { path: "/h/senhas.csv", password: "arquivo" } });
    expect(success).toHaveBeenCalledWith("12 itens importados");
    expect(field("Senha do arquivo (se for protegido)").value).toBe("");
    const order = b.calls.map((c) => c.command);
    expect(order.indexOf("vault_list")).toBeGreaterThan(order.indexOf("import_vault"));
    expect(vaultStore.getState().loaded).toBe(true);
  });

  it("sends the organization and collection chosen, and neither after going back to the personal vault", async () => {
    const organizations = [org("o1"), org("o2"), org("o3", false)];
    vaultStore.setState({ organizations, collections });
    const b = bridge({
      "plugin:dialog|open": () => "/h/a.json",
      import_vault: () => 2,
      vault_list: () => ({ ...listing, organizations, collections }),
    });
    render(<ExportImportPanel />);
    expect([...select("Importar para").options].map((o) => o.text)).toEqual(["Cofre pessoal", "Org o1", "Org o2"]);
    expect(select("Coleção").disabled).toBe(true);
    expect(screen.queryByText("As pastas do arquivo não são usadas na organização.")).toBeNull();

    choose("Importar para", "o1");
    expect(select("Coleção").disabled).toBe(false);
    expect(screen.getByText("As pastas do arquivo não são usadas na organização.")).toBeTruthy();
    expect([...select("Coleção").options].map((o) => o.text)).toEqual(["Sem coleção", "Financeiro"]);
    await press("Escolher arquivo…");
    choose("Coleção", "c1");
    await press("Escolher arquivo…");
    choose("Importar para", "o2");
    expect(select("Coleção").value).toBe("");
    choose("Importar para", "");
    expect(select("Coleção").disabled).toBe(true);
    await press("Escolher arquivo…");

    expect(commandCalls(b, "import_vault").map((c) => c.args.input)).toStrictEqual([
      { path: "/h/a.json", organizationId: "o1" },
      { path: "/h/a.json", organizationId: "o1", collectionId: "c1" },
      { path: "/h/a.json" },
    ]);
  });

  it("falls back to the personal vault when the chosen organization disappears on a reload", async () => {
    vaultStore.setState({ organizations: [org("o1")], collections });
    const b = bridge({ "plugin:dialog|open": () => "/h/a.json", import_vault: () => 0 });
    render(<ExportImportPanel />);
    choose("Importar para", "o1");
    choose("Coleção", "c1");
    act(() => vaultStore.setState({ organizations: [org("o1", false)] }));
    expect(screen.queryByLabelText("Importar para")).toBeNull();
    await press("Escolher arquivo…");
    expect(commandCalls(b, "import_vault")[0].args.input).toStrictEqual({ path: "/h/a.json" });
  });

  it("shows a refusal, keeps the choices and does not reload", async () => {
    vaultStore.setState({ organizations: [org("o1")], collections });
    const b = bridge({
      "plugin:dialog|open": () => "/h/a.json",
      import_vault: fail("MISSING_ORG_KEY", "A chave desta organização ainda não está disponível neste computador"),
    });
    render(<ExportImportPanel />);
    type("Senha do arquivo (se for protegido)", "arquivo");
    choose("Importar para", "o1");
    await press("Escolher arquivo…");
    expect(error).toHaveBeenCalledWith("Não foi possível importar: a chave desta organização ainda não está disponível neste computador");
    expect(field("Senha do arquivo (se for protegido)").value).toBe("arquivo");
    expect(select("Importar para").value).toBe("o1");
    expect(commandCalls(b, "vault_list")).toHaveLength(0);
    expect(button("Escolher arquivo…").disabled).toBe(false);
  });

  it.each([
    ["cancelled", null],
    ["several files", ["/h/a.json", "/h/b.csv"]],
    ["a one-path list", ["/h/a.json"]],
  ])("does nothing when the dialog answers %s", async (_case, answer) => {
    const b = bridge({ "plugin:dialog|open": () => answer });
    render(<ExportImportPanel />);
    await press("Escolher arquivo…");
    expect(commandCalls(b, "import_vault")).toHaveLength(0);
    expect(success).not.toHaveBeenCalled();
    expect(error).not.toHaveBeenCalled();
  });
});

it("keeps the export busy while an import starts and ends", async () => {
  const exported = deferred<{ written: number; skipped: number }>();
  const imported = deferred<number>();
  bridge({
    "plugin:dialog|save": () => "/h/x.json",
    "plugin:dialog|open": () => "/h/a.json",
    export_vault: () => exported.promise,
    import_vault: () => imported.promise,
  });
  render(<ExportImportPanel />);
  const busy = (name: string) => button(name).getAttribute("aria-busy") === "true";
  type("Senha do arquivo", "12345678");
  type("Senha mestra", "mestra");
  await press("Exportar…");
  expect(busy("Exportar…")).toBe(true);
  await press("Escolher arquivo…");
  expect(busy("Escolher arquivo…")).toBe(true);
  expect(busy("Exportar…")).toBe(true);
  await act(async () => {
    imported.resolve(1);
    await settle();
  });
  expect(busy("Escolher arquivo…")).toBe(false);
  expect(busy("Exportar…")).toBe(true);
  expect(button("Exportar…").disabled).toBe(true);
  await act(async () => {
    exported.resolve({ written: 4, skipped: 0 });
    await settle();
  });
  expect(success).toHaveBeenCalledWith("4 itens exportados");
  expect(busy("Exportar…")).toBe(false);
  expect(field("Senha mestra").value).toBe("");
});

it("forgets every typed password and choice when the tab is left", () => {
  vaultStore.setState({ organizations: [org("o1")], collections });
  bridge({});
  const first = render(<ExportImportPanel />);
  choose("Formato", "csv");
  type("Senha mestra", "mestra");
  type("Senha do arquivo (se for protegido)", "arquivo");
  choose("Importar para", "o1");
  first.unmount();
  render(<ExportImportPanel />);
  expect(select("Formato").value).toBe("json_protected");
  expect(field("Senha do arquivo").value).toBe("");
  expect(field("Senha mestra").value).toBe("");
  expect(field("Senha do arquivo (se for protegido)").value).toBe("");
  expect(select("Importar para").value).toBe("");
  expect(JSON.stringify(vaultStore.getState())).not.toMatch(/mestra|arquivo/);
});
