import { useEffect, useState } from "react";
import { Button, FilterChip, Icon, LoadingState } from "../kit";
import { unlockedProfile, useAppStatus } from "../stores/status";
import { sendsStore, useSendsStore, type StoredSend } from "../stores/sends";
import { ColumnResizeHandle, sendsColumn, useResizableColumn } from "../vault";
import { AccessCodeDialog, SendsUnavailable } from "./AccessCodeDialog";
import { SendDetail, SendTypeIcon } from "./SendDetail";
import { SendEditor } from "./SendEditor";
import { rowLine, sendFilters, sendStatus, visibleSends, type SendFilter } from "./send-status";
import { onNetworkServer } from "../shared/vault-place";
import "./sends.css";

/** The view "sends": the user's Sends of an account vault, or why a local vault has none. */
export function SendsView() {
  const status = useAppStatus();
  const profile = unlockedProfile(status);
  if (!profile?.syncEnabled) return <SendsUnavailable lan={onNetworkServer(status.storage)} />;
  return <AccountSends />;
}

function AccountSends() {
  const { sends, loading, sendDisabled } = useSendsStore((s) => s);
  const [search, setSearch] = useState("");
  const [filter, setFilter] = useState<SendFilter>("all");
  const column = useResizableColumn(sendsColumn);
  useEffect(() => {
    void sendsStore.getState().load();
  }, []);
  const shown = visibleSends(sends, filter, search);

  return (
    <div className="ts-sends">
      <header className="ts-sends-header">
        <div>
          <h2 className="ts-page-heading">Envios seguros</h2>
          <p className="ts-send-text">Compartilhe um texto ou arquivo por um link que expira. Quem recebe não precisa de conta.</p>
        </div>
        <div className="ts-sends-tools">
          <input
            type="search"
            className="ts-input"
            placeholder="Buscar envios"
            aria-label="Buscar envios"
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
          <Button
            type="button"
            variant="ghost"
            size="icon"
            aria-label="Atualizar"
            title="Atualizar"
            disabled={loading}
            onClick={() => void sendsStore.getState().load()}
          >
            <Icon name="refresh-cw" className={loading ? "ts-spin" : undefined} />
          </Button>
          {sendDisabled ? (
            <span className="ts-send-blocked">
              <Icon name="triangle-alert" /> Bloqueado pela política do workspace
            </span>
          ) : (
            <Button type="button" onClick={() => sendsStore.getState().edit("new")}>
              <Icon name="plus" /> Novo envio
            </Button>
          )}
        </div>
      </header>
      <div className="ts-sends-body">
        <section className="ts-sends-list" aria-label="Envios" {...column.region}>
          <div className="ts-sends-chips">
            {sendFilters.map((f) => (
              <FilterChip key={f.id} active={filter === f.id} onClick={() => setFilter(f.id)}>
                {f.label}
                {f.id === "all" && sends.length > 0 ? ` ${sends.length}` : ""}
              </FilterChip>
            ))}
          </div>
          <SendRows shown={shown} />
          <ColumnResizeHandle label="Largura da lista de envios" column={column} />
        </section>
        <section className="ts-sends-pane" aria-label="Detalhes do envio">
          <SendPane />
        </section>
      </div>
      <AccessCodeDialog />
    </div>
  );
}

function SendRows({ shown }: { shown: StoredSend[] }) {
  const { sends, loaded, error, selectedId } = useSendsStore((s) => s);
  if (!loaded) return <LoadingState label="Buscando envios" />;
  return (
    <>
      {error && (
        <div className="ts-send-error" role="alert">
          <p>{error.code === "NETWORK" ? "Sem conexão com a Conta Tessary. Os envios ficam no servidor." : error.message}</p>
          <Button type="button" variant="outline" size="sm" onClick={() => void sendsStore.getState().load()}>
            Tentar de novo
          </Button>
        </div>
      )}
      {!error && shown.length === 0 && (
        <p className="ts-send-empty">
          {sends.length === 0 ? "Nenhum envio ainda. Crie um link para compartilhar um texto ou arquivo." : "Nada encontrado."}
        </p>
      )}
      <ul className="ts-send-rows">
        {shown.map((send) => {
          const active = sendStatus(send) === "active";
          return (
            <li key={send.id}>
              <button
                type="button"
                className={`ts-send-row${active ? "" : " ts-send-row-stopped"}`}
                aria-current={send.id === selectedId || undefined}
                onClick={() => sendsStore.getState().select(send.id)}
              >
                <SendTypeIcon send={send} />
                <span className="ts-send-row-main">
                  <span className="ts-send-row-name">{send.name}</span>
                  <span className="ts-send-row-line">{rowLine(send)}</span>
                </span>
                <span
                  className="ts-send-row-flag"
                  role="img"
                  aria-label={send.hasPassword ? "Protegido por código" : "Sem código de acesso"}
                  title={send.hasPassword ? "Protegido por código" : "Sem código de acesso"}
                >
                  <Icon name={send.hasPassword ? "lock" : "triangle-alert"} />
                </span>
              </button>
            </li>
          );
        })}
      </ul>
    </>
  );
}

function SendPane() {
  const { sends, editing, selectedId, fileDisabled } = useSendsStore((s) => s);
  if (editing !== null) {
    const send = editing === "new" ? undefined : sends.find((s) => s.id === editing);
    return <SendEditor key={send ? send.id : "new"} send={send} fileDisabled={fileDisabled} />;
  }
  const selected = sends.find((s) => s.id === selectedId);
  if (selected) return <SendDetail key={selected.id} send={selected} />;
  return <p className="ts-main-empty">Selecione um envio ou crie um novo.</p>;
}
