import { useRef, useState } from "react";
import { api } from "../api/api";
import { hasErrorCode } from "../api/errors";
import type { PostgresForm } from "../api/postgres-url";
import type { PreparedServerUser, StorageCheckResult } from "../api/types";
import { openFileDialog, saveFileDialog } from "../bridge/dialogs";
import { Badge, Button, Card, Dialog, Notice, notify, useAction, FormError } from "../kit";
import { resetAfterStorageChange } from "../stores/events";
import { STORAGE_CHANGED_TEXT } from "../stores/kept-notices";
import { statusStore, unlockedSyncEnabled, useAppStatus } from "../stores/status";
import { defaultPostgresForm, parsePostgresLocation } from "./postgres-location";
import { PostgresFields } from "../shared/PostgresFields";
import { ServerPreparePanel, ServerPreparedDialog } from "../shared/ServerPreparation";
import { copyThereText, leftBehindText, noCopyNote, olderCopyWarning, storageChangeError, vaultsLeftBehind } from "./storage-messages";
import { checkedPostgresUrl, storageTarget, type StorageMode } from "./storage-target";

type Busy = "check" | "change" | "folder" | "upgrade" | "prepare" | null;

/** The tab "storage": where the vault and its attachments live, moving it, and a lagging LAN schema. */
export function StorageSettings() {
  const status = useAppStatus();
  const storage = status.storage;
  const [mode, setMode] = useState<StorageMode>(storage?.mode ?? "sqlite");
  const [sqlitePath, setSqlitePath] = useState<string | null>(null);
  const [form, setForm] = useState<PostgresForm>(() =>
    storage?.mode === "postgres" ? parsePostgresLocation(storage.location) : { ...defaultPostgresForm },
  );
  const [copyVault, setCopyVault] = useState(true);
  const copyBox = useRef<HTMLLabelElement>(null);
  const [confirmOpen, setConfirmOpen] = useState(false);
  // What the check found at the destination, said in the confirmation.
  const [found, setFound] = useState<StorageCheckResult | null>(null);
  // The last check met an administrator's connection: the server can be prepared here.
  const [adminMet, setAdminMet] = useState(false);
  const [prepared, setPrepared] = useState<PreparedServerUser | null>(null);
  const { running: busy, error, setError, run } = useAction<Exclude<Busy, null>>();
  const pending = storage?.pendingMigrations ?? [];
  const currentMode: StorageMode = storage?.mode ?? "sqlite";
  const leftBehind = leftBehindText(vaultsLeftBehind(status), copyVault, currentMode);
  // The destination is checked before the confirmation asks: a refusal the
  // move would give (the vault already there, a server nobody prepared) is
  // said at once, not after the user confirmed, and it stays until the next
  // "Aplicar", so nothing below moves while the user corrects the form. An
  // administrator's connection is offered the server's preparation instead.
  const apply = async (to: PostgresForm = form) => {
    setError(null);
    setAdminMet(false);
    const target = storageTarget(mode, sqlitePath, to);
    if (!target.ok) {
      setError(target.error);
      return;
    }
    let admin = false;
    const passed = await run(async () => {
      try {
        setFound(await api.storageCheck(target.value, copyVault));
      } catch (failure) {
        admin = mode === "postgres" && hasErrorCode(failure, "LAN_ADMIN_CONNECTION");
        if (!admin) throw new Error(storageChangeError(failure, mode, to, storage), { cause: failure });
      }
    }, "check");
    if (admin) setAdminMet(true);
    else if (passed) setConfirmOpen(true);
  };

  // Runs a command on the form's checked address, or shows the first rule the form breaks.
  const onCheckedUrl = async (name: "prepare" | "upgrade", work: (url: string) => Promise<void>) => {
    setError(null);
    const url = checkedPostgresUrl(form);
    if (!url.ok) {
      setError(url.error);
      return;
    }
    await run(() => work(url.value), name);
  };

  // The administrator's connection prepares the server and makes the user's
  // own; the move then goes on with that user, once its password was shown.
  const prepare = (name: string) =>
    onCheckedUrl("prepare", async (url) => {
      const made = await api.storagePrepareServer(url, name);
      setAdminMet(false);
      setPrepared(made);
    });

  const leavePrepared = () => {
    if (!prepared) return;
    // The administrator's password is replaced by the new user's, never kept.
    const next = { ...form, user: prepared.user, password: prepared.password };
    setForm(next);
    setPrepared(null);
    void apply(next);
  };

  const change = async () => {
    setError(null);
    const target = storageTarget(mode, sqlitePath, form);
    if (!target.ok) {
      setConfirmOpen(false);
      setError(target.error);
      return;
    }
    await run(async () => {
      try {
        const answer = await api.storageChange(target.value, copyVault);
        resetAfterStorageChange();
        statusStore.getState().markLocked();
        statusStore.getState().setStatus(answer);
        notify.success(STORAGE_CHANGED_TEXT);
      } catch (failure) {
        // Said by its cause: the target already holding the vault, the administrator's connection.
        throw new Error(storageChangeError(failure, mode, form, storage), { cause: failure });
      }
    }, "change");
    setConfirmOpen(false);
  };

  const setFolder = async (path: string | null) => {
    await run(async () => {
      statusStore.getState().setStatus(await api.attachmentsFolderSet(path));
      notify.success(path ? "Anexos guardados na pasta escolhida" : "Anexos guardados dentro do banco");
    }, "folder");
  };

  const chooseFolder = async () => {
    const path = await openFileDialog({ title: "Escolher a pasta dos anexos", directory: true }).catch(() => null);
    if (typeof path === "string" && path) await setFolder(path);
  };

  const chooseSqlite = async () => {
    const path = await saveFileDialog({
      title: "Escolher o arquivo do cofre",
      defaultPath: "tessary.db",
      filters: [{ name: "Cofre do Tessary", extensions: ["db"] }],
    }).catch(() => null);
    if (typeof path === "string" && path) setSqlitePath(path);
  };

  const upgrade = () =>
    onCheckedUrl("upgrade", async (url) => {
      statusStore.getState().setStatus(await api.lanUpgrade(url));
      // The administrator's password is used once and never kept.
      setForm((f) => ({ ...f, password: "" }));
      notify.success("Servidor da rede atualizado — anexos liberados");
    });

  return (
    <div className="ts-settings-stack">
      <Card className="ts-settings-card ts-settings-padded">
        <h3 className="ts-settings-title">{storage?.mode === "postgres" ? "Servidor PostgreSQL da rede" : "Neste computador (SQLite)"}</h3>
        <p className="ts-mono selectable ts-settings-path" title={storage?.location}>
          {storage?.location ?? "—"}
        </p>
        <p className="ts-settings-line">
          Anexos:{" "}
          {storage?.attachments ? (
            <Badge tone="success">Disponíveis</Badge>
          ) : (
            <Badge tone="warning">Aguardando o administrador atualizar o servidor</Badge>
          )}
        </p>
      </Card>

      {unlockedSyncEnabled(status) ? (
        <Card className="ts-settings-card ts-settings-padded">
          <h3 className="ts-settings-title">Anexos deste cofre</h3>
          <p className="ts-settings-text">
            Este cofre é sincronizado: os anexos ficam na Conta Tessary — o mesmo repositório do cofre web e dos outros dispositivos. Este computador
            guarda só uma cópia cifrada dos que você abre (para ver sem internet) e uma fila dos adicionados offline, enviados no próximo sync. A
            opção de guardar numa pasta vale apenas para cofres offline.
          </p>
        </Card>
      ) : (
        <AttachmentsFolderCard busy={busy} onChoose={() => void chooseFolder()} onReset={() => void setFolder(null)} />
      )}

      {pending.length > 0 && (
        <Notice tone="warning">
          <strong>O servidor da rede precisa ser atualizado.</strong> Esta versão traz recursos novos (anexos e a fixação das chaves das organizações)
          que precisam de tabelas novas, e o seu usuário do PostgreSQL não pode criá-las — o cofre continua funcionando. Abaixo, informe o{" "}
          <strong>administrador do PostgreSQL</strong> e use <strong>Atualizar o servidor da rede</strong> (a senha dele não fica salva).
        </Notice>
      )}

      <Card className="ts-settings-card ts-settings-padded">
        <h3 className="ts-settings-title">Alterar o armazenamento</h3>
        <p className="ts-settings-text">
          Troque entre este computador e um servidor PostgreSQL, ou ajuste a conexão (servidor, porta, usuário, senha, TLS). Depois o cofre bloqueia e
          você desbloqueia no banco escolhido, com a mesma senha mestra.
        </p>
        <div role="radiogroup" aria-label="Onde guardar o cofre" className="ts-settings-choices">
          <ModeChoice mode="sqlite" current={mode} onPick={setMode} title="Neste computador" text="Arquivo SQLite desta conta de usuário." />
          <ModeChoice
            mode="postgres"
            current={mode}
            onPick={setMode}
            title="Servidor PostgreSQL"
            text="Compartilhado por vários computadores da rede."
          />
        </div>
        {mode === "sqlite" ? (
          <div className="ts-settings-inline">
            <span className={sqlitePath ? "ts-mono selectable ts-settings-path" : undefined}>{sqlitePath ?? "Arquivo padrão do app"}</span>
            <Button type="button" variant="outline" size="sm" onClick={() => void chooseSqlite()}>
              Escolher outro arquivo
            </Button>
            {sqlitePath && (
              <Button type="button" variant="ghost" size="sm" onClick={() => setSqlitePath(null)}>
                Usar o padrão
              </Button>
            )}
          </div>
        ) : (
          <div className="ts-settings-pg">
            <PostgresFields value={form} onChange={setForm} place="settings" />
          </div>
        )}
        {/* Above the copy's checkbox, which its refusal asks to untick: the checkbox stays where it is. */}
        <FormError error={error} steady={copyBox} />
        <label ref={copyBox} className="ts-settings-check">
          <input type="checkbox" checked={copyVault} onChange={(e) => setCopyVault(e.target.checked)} />
          <span>
            Copiar o cofre aberto para o banco escolhido
            <span className="ts-settings-hint">
              Desmarque se o cofre já está lá (por exemplo, quando só mudou a senha ou o endereço do PostgreSQL).
            </span>
          </span>
        </label>
        {mode === "postgres" && adminMet && <ServerPreparePanel busy={busy === "prepare"} onPrepare={(name) => void prepare(name)} />}
        <div className="ts-form-actions ts-settings-actions">
          {pending.length > 0 && mode === "postgres" && (
            <Button type="button" variant="outline" loading={busy === "upgrade"} disabled={busy !== null} onClick={() => void upgrade()}>
              Atualizar o servidor da rede
            </Button>
          )}
          <Button type="button" loading={busy === "check"} disabled={busy !== null} onClick={() => void apply()}>
            Aplicar
          </Button>
        </div>
      </Card>

      <Dialog
        open={confirmOpen}
        onClose={() => setConfirmOpen(false)}
        title="Alterar o armazenamento?"
        footer={
          <>
            <Button type="button" variant="outline" onClick={() => setConfirmOpen(false)}>
              Cancelar
            </Button>
            <Button type="button" loading={busy === "change"} onClick={() => void change()}>
              Alterar e bloquear
            </Button>
          </>
        }
      >
        <p className="ts-dialog-text">
          {copyVault
            ? "O cofre aberto será copiado para o banco escolhido (o banco atual fica como está). O cofre bloqueia e você desbloqueia no banco novo com a mesma senha mestra."
            : `Nada será copiado: o app passa a usar o banco escolhido como ele está. ${copyThereText(found?.vaultThere ?? null)}`}
        </p>
        {!copyVault && found?.vaultThere === "older" && <Notice tone="warning">{olderCopyWarning}</Notice>}
        {!copyVault && <p className="ts-dialog-text">{noCopyNote(currentMode)}</p>}
        {leftBehind && <p className="ts-dialog-text">{leftBehind}</p>}
      </Dialog>
      <ServerPreparedDialog
        prepared={prepared}
        next="Em seguida o cofre passa para este usuário, depois que você confirmar."
        onLeave={leavePrepared}
      />
    </div>
  );
}

function ModeChoice({
  mode,
  current,
  onPick,
  title,
  text,
}: {
  mode: StorageMode;
  current: StorageMode;
  onPick: (m: StorageMode) => void;
  title: string;
  text: string;
}) {
  return (
    <label className="ts-settings-choice">
      <input type="radio" name="storage-mode" checked={current === mode} onChange={() => onPick(mode)} />
      <span>
        <span className="ts-settings-choice-title">{title}</span>
        <span className="ts-settings-hint">{text}</span>
      </span>
    </label>
  );
}

function AttachmentsFolderCard({ busy, onChoose, onReset }: { busy: Busy; onChoose: () => void; onReset: () => void }) {
  const storage = useAppStatus().storage;
  const folder = storage?.attachmentsFolder ?? null;
  return (
    <Card className="ts-settings-card ts-settings-padded">
      <h3 className="ts-settings-title">Onde guardar os anexos</h3>
      <p className="ts-settings-text">
        O conteúdo dos anexos é sempre cifrado. Ele pode ficar dentro do banco ou numa pasta deste computador, útil para arquivos grandes. Para usar
        um compartilhamento da rede, monte-o numa pasta do sistema (por exemplo, <span className="ts-mono">/mnt/rede</span>) e escolha essa pasta —
        endereços <span className="ts-mono">smb://servidor/pasta</span> diretos não são aceitos.
        {storage?.mode === "postgres" && " No servidor da rede, aponte todos os computadores para a mesma pasta compartilhada."}
      </p>
      <div className="ts-settings-inline">
        <span className={folder ? "ts-mono selectable ts-settings-path" : undefined}>{folder ?? "Dentro do banco (padrão)"}</span>
        <Button
          type="button"
          variant="outline"
          size="sm"
          loading={busy === "folder"}
          disabled={!storage?.attachments || busy !== null}
          onClick={onChoose}
        >
          {folder ? "Trocar pasta" : "Usar uma pasta"}
        </Button>
        {folder && (
          <Button type="button" variant="ghost" size="sm" disabled={busy === "folder"} onClick={onReset}>
            Voltar para o banco
          </Button>
        )}
      </div>
      <p className="ts-settings-hint">Os anexos que já existem são movidos para o novo local.</p>
    </Card>
  );
}
