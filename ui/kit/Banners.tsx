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
  /** The view shown below the notices (any text naming it). */
  place?: string;
};

type Update = BannersProps["update"];

/**
 * The update the banner offers: the one known when the view below opened.
 * One announced while the user works in a view (a check on the about tab,
 * which says so in place) waits for the next view: coming above this one, it
 * would push down everything the view holds, under the pointer. A withdrawn
 * update goes at once.
 */
function useUpdateShown(update: Update, place: string | undefined): Update {
  const [shown, setShown] = useState({ update, place });
  let next = shown;
  if (shown.place !== place) next = { update, place };
  else if (shown.update && !update) next = { update: null, place };
  // A newer release in a banner already shown takes the same room.
  else if (shown.update && update && update.version !== shown.update.version) next = { update, place };
  if (next !== shown) setShown(next);
  return next.update;
}

/** The notices above the current view: update, expired sign-in, conflicts. Takes no space when none holds. */
export function Banners({ update: announced, syncState, conflicts, onInstall, onResolve, renderRelogIn, place }: BannersProps) {
  const update = useUpdateShown(announced, place);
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
