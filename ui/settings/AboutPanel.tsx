import { useState } from "react";
import { api } from "../api/api";
import { Button, Card, SelectInput, SettingRow, notify, notifyFailure } from "../kit";
import { statusStore, useStatusStore, useAppStatus } from "../stores/status";
import { channelChoices, storageLine } from "./rules";
import { saveSetting } from "./save-setting";

const autoCheckText = "O app verifica sozinho a cada 6 horas. Só instala pacotes assinados pela Tessary.";

/** The update rows: the known update or a check, and the channel. */
export function UpdatesPanel() {
  const status = useAppStatus();
  const update = useStatusStore((s) => s.update);
  const [busy, setBusy] = useState<"check" | "install" | null>(null);
  if (!status.settings.updatesEnabled) {
    return (
      <SettingRow
        title="Atualizações"
        text="Esta versão foi instalada sem atualização automática. Atualize pelo instalador fornecido pela sua empresa."
        control={<span>—</span>}
      />
    );
  }

  const check = async () => {
    setBusy("check");
    try {
      const answer = await api.updatesCheck();
      statusStore.getState().setUpdate(answer);
      if (!answer.available) notify.success("Você está na versão mais recente");
    } catch (failure) {
      notifyFailure("procurar atualizações", failure);
    } finally {
      setBusy(null);
    }
  };

  const install = async () => {
    setBusy("install");
    try {
      // On success the program restarts; the button keeps loading until the window goes.
      await api.updatesInstall();
    } catch (failure) {
      notifyFailure("instalar a atualização", failure);
      setBusy(null);
    }
  };

  return (
    <>
      {update ? (
        <SettingRow
          title={`Versão ${update.version} disponível`}
          text={update.notes || autoCheckText}
          control={
            <Button type="button" size="sm" loading={busy === "install"} disabled={busy !== null} onClick={() => void install()}>
              Atualizar agora
            </Button>
          }
        />
      ) : (
        <SettingRow
          title="Atualizações"
          text={autoCheckText}
          control={
            <Button type="button" variant="outline" size="sm" loading={busy === "check"} disabled={busy !== null} onClick={() => void check()}>
              Procurar atualização
            </Button>
          }
        />
      )}
      <SettingRow
        title="Canal"
        text="O canal beta recebe versões de teste antes das demais."
        control={
          <SelectInput aria-label="Canal" value={status.settings.updateChannel} onChange={(e) => void saveSetting({ updateChannel: e.target.value })}>
            {channelChoices.map((o) => (
              <option key={o.value} value={o.value}>
                {o.label}
              </option>
            ))}
          </SelectInput>
        }
      />
    </>
  );
}

/** The tab "about": the version, the updates and where the vault is stored. */
export function AboutPanel() {
  const status = useAppStatus();
  return (
    <Card className="ts-settings-card">
      <SettingRow title="Versão" control={<span className="selectable">{status.version}</span>} />
      <UpdatesPanel />
      <SettingRow title="Armazenamento" control={<span className="selectable">{storageLine(status)}</span>} />
    </Card>
  );
}
