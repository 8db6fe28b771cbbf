import { LifeBuoy } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { api } from "../api/api";
import type { RecoveryKeyStatus } from "../api/types";
import { errorMessage } from "../bridge/errors";
import { Badge, Button, Card, Dialog, Icon, PasswordConfirmDialog, formatDate, notify, FormError } from "../kit";
import { copyKey } from "./parts";

export function recoveryKeyText(status: RecoveryKeyStatus | null): string {
  if (!status?.enabled) return "Abre o cofre se você esquecer a senha mestra. Guarde-a fora do computador.";
  return `Ativa${status.createdAt ? ` desde ${formatDate(status.createdAt)}` : ""}. Gerar outra invalida a atual.`;
}

export function RecoveryKeyPanel({ onChange }: { onChange: () => void }) {
  const [status, setStatus] = useState<RecoveryKeyStatus | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [confirm, setConfirm] = useState<"none" | "generate" | "remove">("none");
  const [key, setKey] = useState<string | null>(null);
  const live = useRef(true);

  const load = () => {
    api.accountRecoveryStatus().then(
      (answer) => {
        if (!live.current) return;
        setStatus(answer);
        setError(null);
      },
      (failure) => live.current && setError(errorMessage(failure)),
    );
  };
  useEffect(() => {
    live.current = true;
    load();
    return () => {
      live.current = false;
    };
  }, []);

  const generate = async (password: string) => {
    const made = await api.accountRecoveryGenerate(password);
    setConfirm("none");
    setKey(made);
    load();
    onChange();
  };
  const remove = async (password: string) => {
    await api.accountRecoveryRemove(password);
    setConfirm("none");
    notify.success("Chave de recuperação removida");
    load();
    onChange();
  };

  const enabled = status?.enabled === true;
  return (
    <Card>
      <div className="ts-account-section-header">
        <div className="ts-feature-tile">
          <LifeBuoy size={18} aria-hidden />
        </div>
        <div className="ts-row-main">
          <h3 className="ts-account-card-title">Chave de recuperação</h3>
          <p className="ts-account-card-text">{recoveryKeyText(status)}</p>
        </div>
        {status ? (
          <Badge tone={enabled ? "success" : "muted"}>{enabled ? "Ativa" : "Não configurada"}</Badge>
        ) : (
          !error && (
            <span role="status" aria-label="Carregando">
              <Icon name="loader-circle" className="ts-spin" />
            </span>
          )
        )}
      </div>
      {error && (
        <div className="ts-account-card-body">
          <FormError error={error} />
        </div>
      )}
      <div className="ts-account-card-footer ts-account-card-footer-end">
        {enabled && (
          <Button variant="outline" onClick={() => setConfirm("remove")}>
            Remover
          </Button>
        )}
        <Button disabled={status === null} onClick={() => setConfirm("generate")}>
          {enabled ? "Gerar nova chave" : "Gerar chave de recuperação"}
        </Button>
      </div>
      <PasswordConfirmDialog
        open={confirm === "generate"}
        title="Gerar chave de recuperação"
        description={enabled ? "A chave atual deixa de valer. Confirme a senha mestra." : "Confirme a senha mestra para gerar a chave."}
        confirmLabel="Gerar"
        onClose={() => setConfirm("none")}
        onConfirm={generate}
      />
      <PasswordConfirmDialog
        open={confirm === "remove"}
        danger
        title="Remover a chave de recuperação"
        description="Sem ela, esquecer a senha mestra significa perder o acesso ao cofre."
        confirmLabel="Remover"
        onClose={() => setConfirm("none")}
        onConfirm={remove}
      />
      {/* A new key starts unticked: the dialog is mounted afresh for each one. */}
      {key !== null && <NewKeyDialog key={key} recoveryKey={key} onClose={() => setKey(null)} />}
    </Card>
  );
}

function NewKeyDialog({ recoveryKey, onClose }: { recoveryKey: string; onClose: () => void }) {
  const [saved, setSaved] = useState(false);
  return (
    <Dialog
      open
      onClose={onClose}
      title="Sua chave de recuperação"
      guardClose={!saved}
      closeAnyway={false}
      guardText="Marque “Guardei a chave em um lugar seguro” antes de fechar: a chave não será mostrada de novo."
      footer={
        <Button disabled={!saved} onClick={onClose}>
          Já guardei a chave
        </Button>
      }
    >
      <p className="ts-dialog-text">
        Guarde em um lugar seguro, fora deste computador (impressa ou em outro gerenciador). Ela não será mostrada de novo. Para usar, escolha
        “Esqueci a senha mestra” ao entrar no cofre web.
      </p>
      <p className="ts-account-recovery-key ts-mono selectable" data-testid="recovery-key">
        {recoveryKey}
      </p>
      <div className="ts-form">
        <div>
          <Button variant="outline" size="sm" onClick={() => copyKey(recoveryKey)}>
            <Icon name="copy" />
            Copiar
          </Button>
        </div>
        <label className="ts-account-check">
          <input type="checkbox" checked={saved} onChange={(e) => setSaved(e.target.checked)} />
          Guardei a chave em um lugar seguro
        </label>
      </div>
    </Dialog>
  );
}
