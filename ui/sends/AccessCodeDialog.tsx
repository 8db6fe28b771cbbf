import { useState } from "react";
import { Button, Dialog, Notice } from "../kit";
import { copyWithToast } from "../shared/copy";
import { sendsStore, useSendsStore } from "../stores/sends";
import { vaultPlace } from "../shared/vault-place";

/**
 * A new access code, shown once. Until it was copied, Escape, the backdrop
 * and the close button ask first: the server never shows it again.
 */
export function AccessCodeDialog() {
  const revealed = useSendsStore((s) => s.revealed);
  const [copiedCode, setCopiedCode] = useState<string | null>(null);
  const copied = revealed !== null && copiedCode === revealed.code;
  const close = () => sendsStore.getState().dismissReveal();
  const copy = async () => {
    if (revealed && (await copyWithToast(revealed.code, "Código de acesso"))) setCopiedCode(revealed.code);
  };
  return (
    <Dialog
      open={revealed !== null}
      onClose={close}
      title="Código de acesso do envio"
      guardClose={!copied}
      guardText="Este código de acesso não será mostrado de novo. Copie antes de fechar ou gere outro depois."
      footer={
        <>
          <Button type="button" variant="outline" onClick={close}>
            Fechar
          </Button>
          <Button type="button" onClick={() => void copy()}>
            Copiar código
          </Button>
        </>
      }
    >
      <p className="ts-dialog-text">
        Quem abrir o link de {revealed?.name ? <strong>{revealed.name}</strong> : "este envio"} precisa digitar este código:
      </p>
      <p className="ts-send-code ts-mono selectable">{revealed?.code}</p>
      <Notice tone="warning">
        Ele aparece só agora. Envie o código por <strong>outro canal</strong> (telefone, mensageiro) — nunca junto com o link ou no mesmo e-mail. Se
        perder, use <strong>Gerar novo código</strong>.
      </Notice>
    </Dialog>
  );
}

/** What a local or LAN vault shows in place of the Sends. */
export function SendsUnavailable({ lan }: { lan: boolean }) {
  return (
    <div className="ts-page">
      <h2 className="ts-page-heading">Envios seguros usam a Conta Tessary</h2>
      <p className="ts-send-text">
        Um envio seguro é um link que expira: quem recebe abre no navegador, sem instalar nada. Quem gera o link, conta os acessos e apaga o conteúdo
        é o servidor da Conta Tessary — e este cofre fica {vaultPlace(lan)}.
      </p>
      <Notice tone="primary">
        Para usar, abra um cofre sincronizado: clique em <strong>Bloquear</strong>, depois em <strong>Adicionar outro cofre</strong>, e escolha{" "}
        <strong>Sincronizar</strong> com a sua Conta Tessary. O cofre local continua igual.
      </Notice>
    </div>
  );
}
