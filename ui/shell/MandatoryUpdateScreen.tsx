import { useState } from "react";
import { api } from "../api/api";
import { errorMessage } from "../api/errors";
import type { UpdateStatus } from "../api/types";
import { Button, Notice } from "../kit";

/** Takes the whole window while the running version is no longer supported; there is no way past it. */
export function MandatoryUpdateScreen({ update }: { update: UpdateStatus }) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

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
    <div className="ts-shell-center">
      <section className="ts-shell-card" aria-labelledby="mandatory-update-title">
        <h1 id="mandatory-update-title">Atualização obrigatória</h1>
        <p>
          {`A versão ${update.current} não é mais suportada. Instale a versão ${update.version ?? ""} para continuar; seus dados ficam onde estão.`}
        </p>
        {update.notes ? <p className="ts-shell-notes selectable">{update.notes}</p> : null}
        {error ? (
          <Notice tone="danger" role="alert">
            {error}
          </Notice>
        ) : null}
        <Button loading={busy} onClick={() => void install()}>
          Atualizar agora
        </Button>
      </section>
    </div>
  );
}
