import { useState } from "react";
import { api } from "../api/api";
import { saveFileDialog } from "../bridge/dialogs";
import { Button } from "../kit/Button";
import { Notice } from "../kit/containers";
import { Dialog } from "../kit/Dialog";
import { notify } from "../kit/toast";
import { notifyFailure } from "../kit/failure-toast";

export const recoveryKitFileName = "tessary-kit-de-recuperacao.txt";

/** The code's groups, each keeping the hyphen that follows it: a line may end only after a hyphen. */
export function recoveryCodeGroups(code: string): string[] {
  return code.match(/[^-]+-?|-/g) ?? [];
}

/**
 * A code shown whole, four groups a line: no group splits across lines, and
 * the hyphen that joins the lines is not drawn at a line's end.
 */
export function RecoveryCodeText({ code }: { code: string }) {
  return (
    <p className="ts-secret ts-recovery-code selectable">
      {recoveryCodeGroups(code).map((group, i) => (
        <span key={i} className="ts-code-group">
          {group.endsWith("-") ? (
            <>
              {group.slice(0, -1)}
              <span className="ts-code-hyphen">-</span>
            </>
          ) : (
            group
          )}
          <wbr />
        </span>
      ))}
    </p>
  );
}

export type RecoveryKitDialogProps = {
  /** The code to show once; the dialog is open while one is given. */
  code: string | null;
  email: string;
  onClose: () => void;
};

/**
 * Shows a new recovery code once. It cannot be closed by any gesture until
 * the code was copied or saved: losing it unseen would leave the vault with
 * no way back if the master password is forgotten.
 */
export function RecoveryKitDialog({ code, email, onClose }: RecoveryKitDialogProps) {
  // Which code was secured: every new code must be secured again.
  const [securedCode, setSecuredCode] = useState<string | null>(null);
  const secured = code !== null && securedCode === code;
  const setSecured = () => setSecuredCode(code);

  const copy = async () => {
    if (!code) return;
    try {
      await api.copyText(code);
    } catch {
      return;
    }
    notify.success("Código copiado");
    setSecured();
  };

  const save = async () => {
    if (!code) return;
    try {
      const path = await saveFileDialog({
        title: "Salvar kit de recuperação",
        defaultPath: recoveryKitFileName,
        filters: [{ name: "Texto", extensions: ["txt"] }],
      });
      if (!path) return;
      await api.recoveryKitSave({ path, code, email });
      notify.success("Kit de recuperação salvo");
      setSecured();
    } catch (failure) {
      notifyFailure("salvar o kit de recuperação", failure);
    }
  };

  const close = () => {
    if (secured) onClose();
  };

  return (
    <Dialog
      open={code !== null}
      onClose={close}
      title="Kit de recuperação"
      guardClose={!secured}
      closeAnyway={false}
      guardText="Copie ou salve o código antes de fechar: ele não será mostrado de novo."
      footer={
        <Button type="button" disabled={!secured} onClick={close}>
          Já guardei o código
        </Button>
      }
    >
      <p className="ts-dialog-text">
        Se você esquecer a senha mestra, este código é o único jeito de voltar ao cofre. Ele não será mostrado de novo.
      </p>
      {code !== null && <RecoveryCodeText code={code} />}
      <div className="ts-row-buttons">
        <Button type="button" variant="outline" size="sm" onClick={copy}>
          Copiar
        </Button>
        <Button type="button" variant="outline" size="sm" onClick={save}>
          Salvar arquivo…
        </Button>
      </div>
      <Notice tone="warning">Guarde fora deste computador (impresso ou num pen drive). Quem tiver o código pode redefinir a senha mestra.</Notice>
    </Dialog>
  );
}
