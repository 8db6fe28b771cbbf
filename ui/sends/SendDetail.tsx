import { useState, type ReactNode } from "react";
import { api } from "../api/api";
import { Badge, Button, Dialog, Icon, Notice, formatDate, formatDateTime, notify, useAction, notifyFailure } from "../kit";
import { sendsStore, type StoredSend } from "../stores/sends";
import { copyWithToast } from "../shared/copy";
import { buildSendInput, sendFormFrom } from "./send-form";
import {
  accessCountText,
  availableUntil,
  daysLeftText,
  deliveryModeLabels,
  recurrenceLabels,
  sendStatus,
  statusBadges,
  type SendStatus,
} from "./send-status";

export function SendTypeIcon({ send }: { send: Pick<StoredSend, "sendType"> }) {
  return <Icon name={send.sendType === 1 ? "file" : "file-text"} />;
}

type Busy = "code" | "toggle" | "delete" | null;
// What a failed press says it could not do.
const sendActions = { code: "gerar o código de acesso", toggle: "alterar o envio", delete: "excluir o envio" } as const;

const stoppedLines: Record<Exclude<SendStatus, "active">, string> = {
  disabled: "Desativado: quem abrir o link vê que o envio não está disponível.",
  expired: "Expirado: o link não abre mais e o conteúdo será apagado do servidor.",
  exhausted: "O limite de acessos foi atingido: o link não abre mais.",
};

function Tile({ label, value, hint }: { label: string; value: ReactNode; hint?: string }) {
  return (
    <div className="ts-send-tile">
      <div className="ts-send-tile-label">{label}</div>
      <div className="ts-send-tile-value">{value}</div>
      {hint && <div className="ts-send-tile-hint">{hint}</div>}
    </div>
  );
}

/** One Send: its link, its state, its content and the actions on it. */
export function SendDetail({ send }: { send: StoredSend }) {
  const [textShown, setTextShown] = useState(!(send.text?.hidden ?? false));
  const [confirm, setConfirm] = useState<"code" | "delete" | null>(null);
  const { running: busy, run } = useAction<Exclude<Busy, null>>({ toast: (name) => sendActions[name ?? "toggle"] });
  const status = sendStatus(send);
  const badge = statusBadges[status];

  const generateCode = async () => {
    await run(async () => {
      const code = await api.sendAccessCode(send.id);
      if (!send.hasPassword) sendsStore.getState().upsert({ ...send, hasPassword: true });
      sendsStore.getState().reveal({ sendId: send.id, name: send.name, code });
    }, "code");
    setConfirm(null);
  };

  const toggle = async () => {
    const built = buildSendInput({ ...sendFormFrom(send), disabled: !send.disabled }, false);
    if (!built.ok) {
      notify.error(`${built.error}. Edite o envio para escolher uma data nova.`);
      return;
    }
    await run(async () => {
      const saved = await api.sendSave(send.id, { ...built.input, text: null });
      sendsStore.getState().upsert(saved);
      notify.success(send.disabled ? "Envio ativado" : "Envio desativado — o link parou de funcionar");
    }, "toggle");
  };

  const remove = async () => {
    await run(async () => {
      await api.sendDelete(send.id);
      sendsStore.getState().remove(send.id);
      notify.success("Envio excluído");
    }, "delete");
    setConfirm(null);
  };

  const openLink = () => api.sendOpenLink(send.url).catch((failure) => notifyFailure("abrir o link", failure));

  return (
    <article className="ts-send-detail">
      <header className="ts-send-detail-header">
        <SendTypeIcon send={send} />
        <div className="ts-send-detail-title">
          <h3>{send.name}</h3>
          <p className="ts-send-text">
            {send.sendType === 1 ? "Arquivo" : "Texto"} · atualizado em {formatDate(send.revisionDate)}
          </p>
          <div className="ts-send-badges">
            <Badge tone={badge.tone}>{badge.text}</Badge>
            {send.hasPassword ? (
              <Badge tone="primary">
                <Icon name="lock" size={12} /> Protegido por código
              </Badge>
            ) : (
              <Badge tone="warning">Sem código de acesso</Badge>
            )}
            {send.hideEmail && <Badge>E-mail oculto</Badge>}
          </div>
        </div>
        <div className="ts-send-actions">
          <Button type="button" variant="outline" size="sm" onClick={() => sendsStore.getState().edit(send.id)}>
            Editar
          </Button>
          {send.hasPassword ? (
            <Button type="button" variant="outline" size="sm" onClick={() => setConfirm("code")}>
              Gerar novo código
            </Button>
          ) : (
            <Button type="button" variant="outline" size="sm" loading={busy === "code"} onClick={() => void generateCode()}>
              Gerar código
            </Button>
          )}
          {(status === "active" || send.disabled) && (
            <Button type="button" variant="outline" size="sm" loading={busy === "toggle"} onClick={() => void toggle()}>
              {send.disabled ? "Ativar" : "Desativar"}
            </Button>
          )}
          <Button type="button" variant="ghost" size="icon" aria-label="Excluir envio" title="Excluir envio" onClick={() => setConfirm("delete")}>
            <Icon name="trash" />
          </Button>
        </div>
      </header>

      {!send.hasPassword && (
        <Notice tone="warning">
          Este envio é antigo e não tem código de acesso: o link não abre até você gerar um. Use Gerar código e passe o código ao destinatário por
          outro canal.
        </Notice>
      )}

      <section className="ts-send-section" aria-label="Link público">
        <h4>Link público</h4>
        <div className="ts-send-link">
          <span className="ts-mono selectable">{send.url}</span>
          <Button type="button" variant="outline" size="sm" onClick={() => void copyWithToast(send.url, "Link")}>
            Copiar link
          </Button>
          <Button
            type="button"
            variant="ghost"
            size="icon"
            aria-label="Abrir no navegador"
            title="Abrir no navegador"
            onClick={() => void openLink()}
          >
            <Icon name="external-link" />
          </Button>
        </div>
        {status !== "active" && <p className="ts-send-warning">{stoppedLines[status]}</p>}
      </section>

      <div className="ts-send-tiles">
        <Tile label="Acessos" value={accessCountText(send)} />
        <Tile
          label="Disponível até"
          value={formatDate(availableUntil(send))}
          hint={status === "expired" ? "expirado" : daysLeftText(availableUntil(send))}
        />
        <Tile
          label="Código de acesso"
          value={send.hasPassword ? "Definido" : "Falta gerar"}
          hint={send.hasPassword ? "passe por outro canal" : undefined}
        />
        <Tile label="Exclusão do conteúdo" value={formatDate(send.deletionDate)} />
      </div>

      <SendContent send={send} textShown={textShown} onToggleText={() => setTextShown((v) => !v)} />

      <Dialog
        open={confirm === "code"}
        onClose={() => setConfirm(null)}
        title="Gerar um novo código de acesso?"
        footer={
          <>
            <Button type="button" variant="outline" onClick={() => setConfirm(null)}>
              Cancelar
            </Button>
            <Button type="button" loading={busy === "code"} onClick={() => void generateCode()}>
              Gerar novo código
            </Button>
          </>
        }
      >
        <p className="ts-dialog-text">
          O código atual para de funcionar na hora. Quem ainda não abriu o envio vai precisar do novo código, que você passa por outro canal.
        </p>
      </Dialog>
      <Dialog
        open={confirm === "delete"}
        onClose={() => setConfirm(null)}
        title="Excluir este envio?"
        footer={
          <>
            <Button type="button" variant="outline" onClick={() => setConfirm(null)}>
              Cancelar
            </Button>
            <Button type="button" variant="danger" loading={busy === "delete"} onClick={() => void remove()}>
              Excluir
            </Button>
          </>
        }
      >
        <p className="ts-dialog-text">O link para de funcionar na hora e o conteúdo é apagado do servidor. Não dá para desfazer.</p>
      </Dialog>
    </article>
  );
}

function SendContent({ send, textShown, onToggleText }: { send: StoredSend; textShown: boolean; onToggleText: () => void }) {
  const delivery = send.delivery;
  return (
    <>
      {send.sendType === 0 && (
        <section className="ts-send-section" aria-label="Conteúdo">
          <div className="ts-send-section-bar">
            <h4>Conteúdo</h4>
            <Button
              type="button"
              variant="ghost"
              size="icon"
              aria-label={textShown ? "Ocultar texto" : "Mostrar texto"}
              title={textShown ? "Ocultar texto" : "Mostrar texto"}
              onClick={onToggleText}
            >
              <Icon name={textShown ? "eye-off" : "eye"} />
            </Button>
            <Button
              type="button"
              variant="ghost"
              size="icon"
              aria-label="Copiar texto"
              title="Copiar texto"
              onClick={() => void copyWithToast(send.text?.text ?? "", "Texto")}
            >
              <Icon name="copy" />
            </Button>
          </div>
          {textShown ? (
            <pre className="ts-send-content ts-mono selectable">{send.text?.text ?? ""}</pre>
          ) : (
            <p className="ts-send-text">Texto oculto{send.text?.hidden ? " (o destinatário também precisa clicar para ver)" : ""}.</p>
          )}
        </section>
      )}
      {send.sendType === 1 && (
        <section className="ts-send-section" aria-label="Arquivo">
          <h4>Arquivo</h4>
          <p className="selectable">{send.file?.fileName}</p>
          <p className="ts-send-text">
            {[send.file?.sizeName ?? (send.file ? `${send.file.size} bytes` : null), send.file?.contentType].filter(Boolean).join(" · ")}
          </p>
          <p className="ts-send-text">O arquivo é baixado pelo link público, depois do código de acesso.</p>
        </section>
      )}
      {send.recipients.length > 0 && (
        <section className="ts-send-section" aria-label="Enviado por e-mail">
          <h4>Enviado por e-mail</h4>
          <ul className="ts-send-recipients">
            {send.recipients.map((address) => (
              <li key={address} className="selectable">
                {address}
              </li>
            ))}
          </ul>
          {delivery && (
            <p className="ts-send-text">
              {deliveryModeLabels[delivery.mode]}
              {delivery.mode === "recurring" && delivery.recurringEvery ? ` (${recurrenceLabels[delivery.recurringEvery]})` : ""}
              {delivery.scheduledAt && delivery.mode !== "immediate" ? ` · próximo em ${formatDateTime(delivery.scheduledAt)}` : ""}
              {delivery.lastSentAt ? ` · último em ${formatDateTime(delivery.lastSentAt)}` : ""} · o código de acesso não vai no e-mail
            </p>
          )}
        </section>
      )}
      {send.notes && (
        <section className="ts-send-section" aria-label="Observações">
          <h4>Observações</h4>
          <p className="ts-send-notes selectable">{send.notes}</p>
        </section>
      )}
    </>
  );
}
