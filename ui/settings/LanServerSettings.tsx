import { useState, type FormEvent } from "react";
import { api } from "../api/api";
import type { AdminCredentials, LanStatus, LanUser, LanUserCreated } from "../api/types";
import { Badge, Button, Card, Field, LoadingState, Notice, PasswordField, TextInput, notify, useAction, useLoad } from "../kit";
import { lanUserNameSchema, validateInput } from "../validation";
import { CreatedUserDialog, DropUserDialog } from "./lan-dialogs";

type Busy = "provision" | "create" | "drop" | null;
// What a failed press says it could not do.
const lanActions = { provision: "preparar o servidor", create: "criar o usuário", drop: "remover o usuário" } as const;

/** The message of the user-name rule for a typed name, or null when it passes. */
export function lanNameError(name: string): string | null {
  const checked = validateInput(lanUserNameSchema, { name });
  return checked.ok ? null : checked.error;
}

async function usersOf(status: LanStatus | null): Promise<LanUser[]> {
  if (!status?.provisioned) return [];
  return api.lanUsers().catch(() => []);
}

/** The server as this tab shows it: null status on a local SQLite vault. */
interface LanServer {
  status: LanStatus | null;
  users: LanUser[];
}

async function loadServer(): Promise<LanServer> {
  const status = await api.lanStatus();
  return { status, users: await usersOf(status) };
}

/**
 * The tab "server" of a vault on the office's PostgreSQL server: who this
 * computer connects as, preparing the server, and its users. Administrator
 * credentials live only in this component's state, never stored.
 */
export function LanServerSettings() {
  const server = useLoad(loadServer, "server");
  const { running: busy, run } = useAction<Exclude<Busy, null>>({ toast: (name) => lanActions[name ?? "create"] });
  const [newName, setNewName] = useState("");
  const [created, setCreated] = useState<LanUserCreated | null>(null);
  const [toDrop, setToDrop] = useState<string | null>(null);
  const [adminForm, setAdminForm] = useState({ user: "postgres", password: "" });
  const [admin, setAdmin] = useState<AdminCredentials | null>(null);

  if (server.loading) return <LoadingState label="Consultando o servidor" />;
  if (server.error) return <Notice tone="danger">{server.error}</Notice>;
  const status = server.data?.status;
  if (!status) return <Notice tone="primary">Este computador usa um banco SQLite local.</Notice>;
  const users = server.data?.users ?? [];

  const mayManage = status.canManageUsers || admin !== null;
  const reloadUsers = async (answer: LanStatus) => {
    const listed = await usersOf(answer);
    server.update((shown) => ({ ...shown, users: listed }));
  };

  const provision = () =>
    run(async () => {
      const answer = await api.lanProvision(admin);
      server.update((shown) => ({ ...shown, status: answer }));
      await reloadUsers(answer);
      notify.success("Servidor preparado");
    }, "provision");

  const create = (e: FormEvent) => {
    e.preventDefault();
    const name = newName.trim();
    const rule = lanNameError(name);
    if (rule) {
      notify.error(rule);
      return;
    }
    void run(async () => {
      setCreated(await api.lanCreateUser(name, admin));
      setNewName("");
      await reloadUsers(status);
    }, "create");
  };

  const drop = (deleteData: boolean) => {
    const name = toDrop;
    if (!name) return;
    void run(async () => {
      await api.lanDropUser(name, deleteData, admin);
      notify.success(`Usuário ${name} removido`);
      setToDrop(null);
      await reloadUsers(status);
    }, "drop");
  };

  const useAdmin = (e: FormEvent) => {
    e.preventDefault();
    if (!adminForm.user.trim() || !adminForm.password) return;
    setAdmin({ user: adminForm.user.trim(), password: adminForm.password });
    setAdminForm((f) => ({ ...f, password: "" }));
  };

  const nameRule = newName !== "" ? lanNameError(newName.trim()) : null;

  return (
    <div className="ts-settings-stack">
      <Card className="ts-settings-card ts-settings-padded ts-settings-inline ts-settings-spread">
        <span>
          Conectado como <span className="ts-mono selectable">{status.currentUser}</span>
        </span>
        <span className="ts-settings-inline">
          {status.canManageUsers && <Badge tone="primary">Administrador</Badge>}
          {status.provisioned ? <Badge tone="success">Servidor preparado</Badge> : <Badge tone="warning">Servidor não preparado</Badge>}
        </span>
      </Card>
      {status.bypassesRls && (
        <Notice tone="warning">
          Esta conexão é de superusuário e enxerga as linhas de todos os usuários (que continuam cifradas). Use-a só para administrar: crie um usuário
          para cada pessoa, inclusive para você, e configure cada computador com o próprio usuário.
        </Notice>
      )}
      {!status.canManageUsers && (
        <Card className="ts-settings-card ts-settings-padded">
          <h3 className="ts-settings-title">Administrar o servidor</h3>
          <p className="ts-settings-text">
            Seu cofre fica separado dos outros usuários deste servidor. Para preparar o servidor ou criar e remover usuários, informe o administrador
            do PostgreSQL: a senha fica só na memória enquanto esta tela está aberta e não é salva.
          </p>
          {admin ? (
            <div className="ts-settings-inline">
              <span>
                Usando o administrador <span className="ts-mono">{admin.user}</span> nesta tela.
              </span>
              <Button type="button" variant="outline" size="sm" onClick={() => setAdmin(null)}>
                Esquecer credenciais
              </Button>
            </div>
          ) : (
            <form noValidate className="ts-form ts-grid-2" autoComplete="off" onSubmit={useAdmin}>
              <Field label="Usuário administrador">
                {(id) => <TextInput id={id} value={adminForm.user} onChange={(e) => setAdminForm((f) => ({ ...f, user: e.target.value }))} />}
              </Field>
              <PasswordField label="Senha" value={adminForm.password} onValueChange={(value) => setAdminForm((f) => ({ ...f, password: value }))} />
              <Button type="submit" variant="outline" disabled={!adminForm.user.trim() || !adminForm.password}>
                Usar
              </Button>
            </form>
          )}
        </Card>
      )}
      {mayManage && status.provisioned && (
        <>
          <Card className="ts-settings-card ts-settings-padded">
            <form noValidate className="ts-settings-inline ts-settings-bottom" autoComplete="off" onSubmit={create}>
              <Field label="Novo usuário" hint="Um por pessoa. A senha é gerada e mostrada uma única vez." error={nameRule ?? undefined}>
                {(id, aria) => (
                  <TextInput
                    id={id}
                    {...aria}
                    placeholder="ex.: maria_silva"
                    value={newName}
                    onChange={(e) => setNewName(e.target.value.toLowerCase())}
                  />
                )}
              </Field>
              <Button type="submit" loading={busy === "create"} disabled={newName.trim() === "" || nameRule !== null || busy !== null}>
                Criar
              </Button>
            </form>
          </Card>
          <Card className="ts-settings-card">
            {users.length === 0 ? (
              <p className="ts-settings-padded ts-muted">Nenhum usuário criado ainda.</p>
            ) : (
              <ul className="ts-settings-users" aria-label="Usuários do servidor">
                {users.map((user) => (
                  <li key={user.name} className="ts-row">
                    <span className="ts-mono ts-row-main">{user.name}</span>
                    {!user.canLogin && <Badge>sem acesso</Badge>}
                    {user.name === status.currentUser ? (
                      <Badge tone="primary">esta conexão</Badge>
                    ) : (
                      <Button type="button" variant="ghost" size="sm" aria-label={`Remover ${user.name}`} onClick={() => setToDrop(user.name)}>
                        Remover
                      </Button>
                    )}
                  </li>
                ))}
              </ul>
            )}
          </Card>
        </>
      )}
      {mayManage && !status.provisioned && (
        <Card className="ts-settings-card ts-settings-padded">
          <h3 className="ts-settings-title">Preparar o servidor</h3>
          <p className="ts-settings-text">
            Cria o grupo <span className="ts-mono">tsd_users</span> com permissão só para ler e gravar os cofres (sem alterar a estrutura do banco).
            Feito uma vez, no primeiro computador.
          </p>
          <Button type="button" loading={busy === "provision"} onClick={() => void provision()}>
            Preparar servidor
          </Button>
        </Card>
      )}
      <CreatedUserDialog created={created} onClose={() => setCreated(null)} />
      <DropUserDialog
        name={toDrop}
        offerDeleteData={status.bypassesRls || admin !== null}
        busy={busy === "drop"}
        onCancel={() => setToDrop(null)}
        onConfirm={drop}
      />
    </div>
  );
}
