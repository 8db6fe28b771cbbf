import { useState, type ReactNode } from "react";
import { Button } from "./Button";
import { Notice } from "./containers";
import { notifyFailure } from "./failure-toast";

export type BannersProps = {
  /** The last announced update, if any. */
  update: { version: string; mandatory: boolean } | null | undefined;
  /** `sync.state` of the current status. */
  syncState: string | null | undefined;
  /** Items in conflict, from the vault list. */
  conflicts: number;
  /** Installs the update; on success the program restarts, so only a failure comes back. */
  onInstall: () => Promise<unknown>;
  /** Switches the main view to the conflicts view. */
  onResolve: () => void;
  /** Draws the sign-in dialog; `close` hides it again. */
  renderRelogIn: (close: () => void) => ReactNode;
};

/** The notices above the current view: update, expired sign-in, conflicts. Takes no space when none holds. */
export function Banners({ update, syncState, conflicts, onInstall, onResolve, renderRelogIn }: BannersProps) {
  const [installing, setInstalling] = useState(false);
  const [relogIn, setRelogIn] = useState(false);

  const install = async () => {
    setInstalling(true);
    try {
      await onInstall();
    } catch (failure) {
      notifyFailure("instalar a atualização", failure);
      setInstalling(false);
    }
  };

  const showUpdate = !!update && !update.mandatory;
  const showRelogIn = syncState === "needs_login";
  const showConflicts = conflicts > 0;

  return (
    <>
      {(showUpdate || showRelogIn || showConflicts) && (
        <div className="ts-banners">
          {showUpdate && (
            <Notice tone="primary" className="ts-banner">
              <span>
                Nova versão <strong>{update.version}</strong> disponível. O app fecha o cofre, instala e abre de novo.
              </span>
              <Button type="button" size="sm" loading={installing} onClick={install}>
                Atualizar agora
              </Button>
            </Notice>
          )}
          {showRelogIn && (
            <Notice tone="warning" className="ts-banner">
              <span>A sessão da Conta Tessary expirou. Entre de novo para voltar a sincronizar (o cofre local continua funcionando).</span>
              <Button type="button" size="sm" onClick={() => setRelogIn(true)}>
                Entrar
              </Button>
            </Notice>
          )}
          {showConflicts && (
            <Notice tone="primary" className="ts-banner">
              <span>
                {conflicts === 1 ? "1 item foi alterado" : `${conflicts} itens foram alterados`} aqui e em outro dispositivo ao mesmo tempo.
              </span>
              <Button type="button" size="sm" variant="outline" onClick={onResolve}>
                Resolver
              </Button>
            </Notice>
          )}
        </div>
      )}
      {relogIn && renderRelogIn(() => setRelogIn(false))}
    </>
  );
}
