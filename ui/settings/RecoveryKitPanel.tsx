import { useState } from "react";
import { api } from "../api/api";
import { Button, PasswordConfirmDialog, SettingRow } from "../kit";
import { RecoveryKitDialog } from "../shared/RecoveryKitDialog";
import { statusStore, unlockedProfile, useAppStatus } from "../stores/status";

/** The recovery-code row of a local vault: a new code after the master password, shown once. */
export function RecoveryKitPanel() {
  const status = useAppStatus();
  const [confirming, setConfirming] = useState(false);
  const [code, setCode] = useState<string | null>(null);
  const profile = unlockedProfile(status);
  if (!profile || profile.syncEnabled) return null;

  const generate = async (password: string) => {
    const fresh = await api.recoveryRegenerate(password);
    setConfirming(false);
    setCode(fresh);
  };

  return (
    <>
      <SettingRow
        title="Kit de recuperação"
        text={
          profile.hasRecovery
            ? "Código para redefinir a senha mestra se você esquecê-la."
            : "Este cofre ainda não tem código de recuperação. Gere um agora."
        }
        control={
          <Button type="button" variant="outline" size="sm" onClick={() => setConfirming(true)}>
            Gerar novo código
          </Button>
        }
      />
      <PasswordConfirmDialog
        open={confirming}
        title="Gerar novo código de recuperação?"
        description="O código atual deixa de funcionar. Guarde o novo código assim que ele aparecer."
        confirmLabel="Gerar"
        needsPassword
        onClose={() => setConfirming(false)}
        onConfirm={generate}
      />
      <RecoveryKitDialog
        code={code}
        email={profile.email}
        onClose={() => {
          setCode(null);
          void statusStore.getState().refresh();
        }}
      />
    </>
  );
}
