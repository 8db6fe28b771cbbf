import { useEffect, useState, type ReactNode, type RefObject } from "react";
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
  /** Whether the pointer is over that view. */
  pointed?: boolean;
};

type Update = BannersProps["update"];
type Notices = { update: Update; relogIn: boolean; conflicts: number };

/**
 * The notices shown. One that appears while the pointer is over the view
 * below (an update found by a check on the about tab, which says so in place;
 * a sign-in that expired or a conflict that a sync in the background brought)
 * waits until the pointer leaves that view or another view opens: coming
 * above the view, its banner would push down everything under the pointer. A
 * notice withdrawn, or one already shown that changes (a newer update, another
 * count), takes effect at once.
 */
function useNoticesShown(wanted: Notices, place: string | undefined, pointed: boolean): Notices {
  const [shown, setShown] = useState({ notices: wanted, place });
  const held = pointed && shown.place === place;
  const before = shown.notices;
  const notices: Notices = held
    ? {
        update: before.update ? wanted.update : null,
        relogIn: before.relogIn && wanted.relogIn,
        conflicts: before.conflicts > 0 ? wanted.conflicts : 0,
      }
    : wanted;
  if (
    shown.place !== place ||
    notices.update?.version !== before.update?.version ||
    notices.update?.mandatory !== before.update?.mandatory ||
    notices.relogIn !== before.relogIn ||
    notices.conflicts !== before.conflicts
  )
    setShown({ notices, place });
  return notices;
}

/** The notices above the current view: update, expired sign-in, conflicts. Takes no space when none holds. */
export function Banners(props: BannersProps) {
  const { onInstall, onResolve, renderRelogIn, place, pointed } = props;
  const wanted = { update: props.update, relogIn: props.syncState === "needs_login", conflicts: props.conflicts };
  const { update, relogIn: showRelogIn, conflicts } = useNoticesShown(wanted, place, pointed ?? false);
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

/** Whether the pointer is over the element `area` points to. */
export function usePointerOver(area: RefObject<HTMLElement | null>): boolean {
  const [over, setOver] = useState(false);
  useEffect(() => {
    const element = area.current;
    if (!element) return;
    const enter = () => setOver(true);
    const leave = () => setOver(false);
    element.addEventListener("pointerenter", enter);
    element.addEventListener("pointerleave", leave);
    return () => {
      element.removeEventListener("pointerenter", enter);
      element.removeEventListener("pointerleave", leave);
    };
  }, [area]);
  return over;
}
