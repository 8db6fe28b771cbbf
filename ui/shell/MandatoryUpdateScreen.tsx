import { useState } from "react";
import { api } from "../api/api";
import { errorMessage } from "../api/errors";
import type { UpdateStatus } from "../api/types";
import { Button, Notice } from "../kit";
import { ManualUpdate } from "../shared/UpdateFailure";
import { statusStore } from "../stores/status";

/**
 * Takes the whole window while the running version is no longer supported; there is no way past it. After a
 * failed install it says how to go on: the package's address to install by hand, that the next start asks
 * again, and a way to close the program; so it does after the unlock when the install's lock reloaded the
 * page. What comes after a failure comes below the buttons, so nothing the user aimed at moves.
 */
export function MandatoryUpdateScreen({ update }: { update: UpdateStatus }) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(() => statusStore.getState().updateFailure);

  async function install() {
    setBusy(true);
    setError(null);
    try {
      await api.updatesInstall();
      // The program restarts; the button stays busy until then.
    } catch (failure) {
      setError(errorMessage(failure));
      setBusy(false);
    }
  }

  return (
    <div className="ts-shell-center ts-shell-top">
      <section className="ts-shell-card" aria-labelledby="mandatory-update-title">
        <h1 id="mandatory-update-title">Atualização obrigatória</h1>
        <p>
          {`A versão ${update.current} não é mais suportada. Instale a versão ${update.version ?? ""} para continuar; seus dados ficam onde estão.`}
        </p>
        {update.notes ? <p className="ts-shell-notes selectable">{update.notes}</p> : null}
        <div className="ts-shell-actions">
          <Button loading={busy} onClick={() => void install()}>
            Atualizar agora
          </Button>
          {error ? (
            <Button variant="outline" onClick={() => void api.quit()}>
              Sair do Tessary
            </Button>
          ) : null}
        </div>
        {error ? (
          <>
            <Notice tone="danger" role="alert">
              {error}
            </Notice>
            <ManualUpdate update={update} />
          </>
        ) : null}
      </section>
    </div>
  );
}
