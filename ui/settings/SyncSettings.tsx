import { useState } from "react";
import { Badge, Button, Card, Notice, SettingRow, formatRelativeTime, useAction } from "../kit";
import { unlockedProfile, useAppStatus } from "../stores/status";
import { useVaultStore, vaultStore } from "../stores/vault";
import { RelogInDialog } from "../unlock/RelogInDialog";
import { syncNowAndReport } from "../shared/save-setting";

/** The tab "sync": the account, the session on this computer and the state of the last sync. */
export function SyncSettings() {
  const status = useAppStatus();
  const { busy, run } = useAction();
  const [relogIn, setRelogIn] = useState(false);
  const conflicts = useVaultStore((s) => s.conflicts);
  const profile = unlockedProfile(status);
  if (!profile?.syncEnabled) {
    return <Notice tone="primary">Este cofre é só deste computador e não sincroniza com a Conta Tessary.</Notice>;
  }
  const sync = status.sync;
  const expired = sync.state === "needs_login";

  return (
    <div className="ts-settings-stack">
      <Card className="ts-settings-card">
        <SettingRow title="Conta" control={<span className="selectable">{profile.email}</span>} />
        <SettingRow title="Workspace" control={<span className="ts-mono selectable">{profile.tenantSlug ?? "—"}</span>} />
        <SettingRow title="Servidor" control={<span className="selectable">{profile.serverUrl ?? "—"}</span>} />
        <SettingRow
          title="Sessão neste computador"
          text="Entre de novo se a senha mestra mudou em outro dispositivo, se a sessão expirou ou para revalidar o acesso."
          control={
            <span className="ts-settings-inline">
              <Badge tone={expired ? "warning" : "success"}>{expired ? "Expirada" : "Ativa"}</Badge>
              <Button type="button" variant="outline" size="sm" onClick={() => setRelogIn(true)}>
                Entrar de novo
              </Button>
            </span>
          }
        />
        <SettingRow title="Última sincronização" control={<span>{formatRelativeTime(sync.lastSyncAt ?? profile.lastSyncAt)}</span>} />
        <SettingRow title="Alterações aguardando envio" control={<span>{sync.pending}</span>} />
      </Card>
      {sync.message && <Notice tone={sync.state === "offline" ? "warning" : "danger"}>{sync.message}</Notice>}
      <div className="ts-form-actions ts-settings-actions">
        <Button type="button" loading={busy} onClick={() => void run(syncNowAndReport)}>
          Sincronizar agora
        </Button>
        {conflicts > 0 && (
          <Button type="button" variant="outline" onClick={() => vaultStore.getState().setView("conflicts")}>
            Resolver {conflicts} conflito(s)
          </Button>
        )}
      </div>
      {relogIn && <RelogInDialog open onClose={() => setRelogIn(false)} />}
    </div>
  );
}
