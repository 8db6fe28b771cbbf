import { useId } from "react";
import { api } from "../api/api";
import type { UpdateStatus } from "../api/types";
import { Button, Notice, TextInput } from "../kit";
import { useStatusStore } from "../stores/status";
import { copyWithToast } from "./copy";

/**
 * The way on when the updater cannot install: the release's package by hand and, for a release the user
 * must install, the next start asking again.
 */
export function ManualUpdate({ update }: { update: UpdateStatus }) {
  const id = useId();
  const url = update.downloadUrl ?? null;
  return (
    <div className="ts-shell-manual">
      {url ? (
        <>
          <label htmlFor={id}>{`Você pode baixar o pacote da versão ${update.version ?? ""} e instalá-lo à mão:`}</label>
          <div className="ts-shell-address">
            <TextInput id={id} readOnly className="ts-mono selectable" value={url} onFocus={(event) => event.currentTarget.select()} />
            <Button variant="outline" onClick={() => void copyWithToast(url, "Endereço")}>
              Copiar endereço
            </Button>
          </div>
        </>
      ) : null}
      {update.mandatory ? <p>Enquanto esta versão estiver instalada, o Tessary pede a atualização de novo a cada vez que abrir.</p> : null}
    </div>
  );
}

/**
 * On the unlock screen, after an install whose lock reloaded the page failed: why, and how to go on. Nothing
 * when no install failed.
 */
export function KeptUpdateFailure() {
  const update = useStatusStore((s) => s.update);
  const failure = useStatusStore((s) => s.updateFailure);
  if (!update || !failure) return null;
  return (
    <div className="ts-update-failure">
      <Notice tone="danger" role="alert">
        {failure}
      </Notice>
      <ManualUpdate update={update} />
      {update.mandatory ? (
        <Button variant="outline" onClick={() => void api.quit()}>
          Sair do Tessary
        </Button>
      ) : null}
    </div>
  );
}
