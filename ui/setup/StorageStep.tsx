import { useState } from "react";
import { api } from "../api/api";
import { buildPostgresUrl, defaultPostgresForm, type PostgresForm } from "../api/postgres-url";
import type { LanStatus, PreparedServerUser } from "../api/types";
import { Button, FormError, Icon, notify, useAction, useRefusal } from "../kit";
import { PostgresFields } from "../shared/PostgresFields";
import { ServerPreparePanel, ServerPreparedDialog } from "../shared/ServerPreparation";
import { firstRefusal, postgresSchema } from "../validation";
import { ChoiceCard } from "../shared/ChoiceCard";

type Busy = "test" | "bootstrap" | "save" | null;

/** Where the vault database lives: a file here, or a shared PostgreSQL server of the office network. */
export function StorageStep({ onDone }: { onDone: () => Promise<unknown> | void }) {
  const [mode, setMode] = useState<"sqlite" | "postgres">("sqlite");
  const [form, setForm] = useState<PostgresForm>(defaultPostgresForm);
  const [rights, setRights] = useState<LanStatus | null>(null);
  const [bootstrap, setBootstrap] = useState<PreparedServerUser | null>(null);
  const { running: busy, error, setError, run } = useAction<Exclude<Busy, null>>();
  const { refusal, refuse, clear } = useRefusal(form, (values) => firstRefusal(postgresSchema, values));

  const tested = rights !== null;
  const admin = !!rights && (rights.canManageUsers || rights.bypassesRls);

  // A changed connection must be tested again.
  const edit = (next: PostgresForm) => {
    setForm(next);
    setRights(null);
  };

  const checkForm = (): boolean => {
    const refused = firstRefusal(postgresSchema, form);
    if (refused) refuse(refused);
    return refused === null;
  };

  const test = async () => {
    setError(null);
    clear();
    if (!checkForm()) return;
    await run(async () => {
      setRights(await api.testPostgres(buildPostgresUrl(form)));
      notify.success("Conexão com o PostgreSQL funcionando");
    }, "test");
  };

  const prepare = async (name: string) => {
    setError(null);
    clear();
    if (!checkForm()) return;
    await run(async () => {
      const result = await api.lanBootstrap(buildPostgresUrl(form), name);
      // The administrator's password was for this one call.
      setForm((f) => ({ ...f, password: "" }));
      setBootstrap({ user: result.user, password: result.password });
    }, "bootstrap");
  };

  const save = async () => {
    setError(null);
    clear();
    if (mode === "postgres" && !checkForm()) return;
    await run(async () => {
      await api.setStorage(mode === "sqlite" ? { mode: "sqlite" } : { mode: "postgres", url: buildPostgresUrl(form) });
      await onDone();
    }, "save");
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

      {mode === "postgres" && admin && <ServerPreparePanel busy={busy === "bootstrap"} onPrepare={(name) => void prepare(name)} />}

      <FormError error={refusal ?? error} />

      {!(mode === "postgres" && admin) && (
        <Button type="button" loading={busy === "save"} disabled={mode === "postgres" && !tested} onClick={save}>
          Continuar
        </Button>
      )}

      <ServerPreparedDialog prepared={bootstrap} next="Este computador já conecta com o seu usuário." onLeave={leaveBootstrap} />
    </div>
  );
}
