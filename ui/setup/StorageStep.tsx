import { useState } from "react";
import { api } from "../api/api";
import { buildPostgresUrl, defaultPostgresForm, type PostgresForm } from "../api/postgres-url";
import type { LanStatus } from "../api/types";
import { Button, Dialog, Field, FormError, Icon, TextInput, notify, useAction, notifyFailure } from "../kit";
import { PostgresFields } from "../shared/PostgresFields";
import { lanUserNameSchema, postgresSchema, validateInput } from "../validation";
import { ChoiceCard } from "../shared/ChoiceCard";

type Busy = "test" | "bootstrap" | "save" | null;

/** Where the vault database lives: a file here, or a shared PostgreSQL server of the office network. */
export function StorageStep({ onDone }: { onDone: () => Promise<unknown> | void }) {
  const [mode, setMode] = useState<"sqlite" | "postgres">("sqlite");
  const [form, setForm] = useState<PostgresForm>(defaultPostgresForm);
  const [rights, setRights] = useState<LanStatus | null>(null);
  const [ownUser, setOwnUser] = useState("");
  const [bootstrap, setBootstrap] = useState<{ user: string; password: string } | null>(null);
  const [copied, setCopied] = useState(false);
  const { running: busy, error, setError, run } = useAction<Exclude<Busy, null>>();

  const tested = rights !== null;
  const ownUserCheck = validateInput(lanUserNameSchema, { name: ownUser });
  const admin = !!rights && (rights.canManageUsers || rights.bypassesRls);

  // A changed connection must be tested again.
  const edit = (next: PostgresForm) => {
    setForm(next);
    setRights(null);
  };

  const checkForm = (): boolean => {
    const checked = validateInput(postgresSchema, form);
    if (!checked.ok) setError(checked.error);
    return checked.ok;
  };

  const test = async () => {
    setError(null);
    if (!checkForm()) return;
    await run(async () => {
      setRights(await api.testPostgres(buildPostgresUrl(form)));
      notify.success("Conexão com o PostgreSQL funcionando");
    }, "test");
  };

  const prepare = async () => {
    setError(null);
    if (!checkForm()) return;
    if (!ownUserCheck.ok) {
      setError(ownUserCheck.error);
      return;
    }
    await run(async () => {
      const result = await api.lanBootstrap(buildPostgresUrl(form), ownUserCheck.data.name);
      // The administrator's password was for this one call.
      setForm((f) => ({ ...f, password: "" }));
      setCopied(false);
      setBootstrap({ user: result.user, password: result.password });
    }, "bootstrap");
  };

  const save = async () => {
    setError(null);
    if (mode === "postgres" && !checkForm()) return;
    await run(async () => {
      await api.setStorage(mode === "sqlite" ? { mode: "sqlite" } : { mode: "postgres", url: buildPostgresUrl(form) });
      await onDone();
    }, "save");
  };

  const copyPassword = async () => {
    if (!bootstrap) return;
    try {
      await api.copyText(bootstrap.password);
      notify.success("Senha copiada");
      setCopied(true);
    } catch (failure) {
      notifyFailure("copiar a senha", failure);
    }
  };

  const leaveBootstrap = () => {
    setBootstrap(null);
    void onDone();
  };

  return (
    <div className="ts-step">
      <h1>Onde guardar o cofre</h1>
      <p className="ts-step-lead">Os itens são cifrados com a sua senha mestra antes de ir para o disco, nos dois casos.</p>
      <div className="ts-choices">
        <ChoiceCard
          icon={<Icon name="lock" />}
          title="Neste computador"
          text="Recomendado. O cofre fica num arquivo cifrado desta conta de usuário."
          chosen={mode === "sqlite"}
          onChoose={() => setMode("sqlite")}
        />
        <ChoiceCard
          icon={<Icon name="cloud" />}
          title="Servidor PostgreSQL da rede"
          text="Vários computadores do escritório usam o mesmo banco. Cada pessoa só vê o próprio cofre."
          chosen={mode === "postgres"}
          onChoose={() => setMode("postgres")}
        />
      </div>

      {mode === "postgres" && (
        <div className="ts-panel">
          <PostgresFields value={form} onChange={edit} />
          <p className="ts-step-lead">
            A senha do banco fica protegida pelo chaveiro da área de trabalho neste computador. Para preparar o servidor (no primeiro computador ou
            para uma pessoa nova), use o usuário administrador do PostgreSQL: o app cria as tabelas e um usuário só seu — a senha do administrador é
            usada uma vez e não fica salva.
          </p>
          <Button
            type="button"
            variant="outline"
            loading={busy === "test"}
            disabled={form.host.trim() === "" || form.user.trim() === ""}
            onClick={test}
          >
            Testar conexão
          </Button>
        </div>
      )}

      {mode === "postgres" && admin && (
        <div className="ts-panel">
          <h2 className="ts-choice-title">Você conectou como administrador do servidor</h2>
          <p className="ts-step-lead">
            Um usuário administrador (superusuário, BYPASSRLS ou CREATEROLE) enxerga ou pode dar acesso aos cofres de todos, por isso não fica salvo
            neste computador. O app prepara o servidor e cria um usuário só seu; a senha de administrador é usada agora e descartada. Depois, em
            Configurações › Servidor da rede, crie os usuários das outras pessoas.
          </p>
          <Field label="Seu usuário no servidor" error={ownUser !== "" && !ownUserCheck.ok ? ownUserCheck.error : undefined}>
            {(id, aria) => (
              <TextInput
                id={id}
                {...aria}
                placeholder="ex.: maria_silva"
                value={ownUser}
                onChange={(e) => setOwnUser(e.target.value.toLowerCase())}
              />
            )}
          </Field>
          <Button type="button" loading={busy === "bootstrap"} disabled={!ownUserCheck.ok} onClick={prepare}>
            Preparar e usar meu usuário
          </Button>
        </div>
      )}

      <FormError error={error} />

      {!(mode === "postgres" && admin) && (
        <Button type="button" loading={busy === "save"} disabled={mode === "postgres" && !tested} onClick={save}>
          Continuar
        </Button>
      )}

      <Dialog
        open={bootstrap !== null}
        onClose={leaveBootstrap}
        title="Servidor preparado"
        guardClose={!copied}
        guardText="Esta senha não será mostrada de novo. Copie ou anote antes de fechar."
        footer={
          <Button type="button" onClick={leaveBootstrap}>
            Continuar
          </Button>
        }
      >
        <p className="ts-dialog-text">
          Este computador já conecta com o seu usuário. Anote a senha para usar o mesmo cofre em outro computador; ela não será mostrada de novo.
        </p>
        <div className="ts-secret ts-secret-left selectable">
          <div>Usuário: {bootstrap?.user}</div>
          <div>Senha: {bootstrap?.password}</div>
        </div>
        <Button type="button" variant="outline" size="sm" onClick={copyPassword}>
          Copiar senha
        </Button>
      </Dialog>
    </div>
  );
}
