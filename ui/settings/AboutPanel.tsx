import { api } from "../api/api";
import { Button, Card, SelectInput, SettingRow, notify, useAction } from "../kit";
import { statusStore, useStatusStore, useAppStatus } from "../stores/status";
import { channelChoices, storageLine } from "./rules";
import { saveSetting } from "../shared/save-setting";

const autoCheckText = "O app verifica sozinho a cada 6 horas. Só instala pacotes assinados pela Tessary.";

/** The update rows: the known update or a check, and the channel. */
export function UpdatesPanel() {
  const status = useAppStatus();
  const update = useStatusStore((s) => s.update);
  const { running: busy, run } = useAction<"check" | "install">({
    toast: (name) => (name === "install" ? "instalar a atualização" : "procurar atualizações"),
  });
  if (!status.settings.updatesEnabled) {
    return (
      <SettingRow
        title="Atualizações"
        text="Esta versão foi instalada sem atualização automática. Atualize pelo instalador fornecido pela sua empresa."
        control={<span>—</span>}
      />
    );
  }

  const check = () =>
    run(async () => {
      const answer = await api.updatesCheck();
      statusStore.getState().setUpdate(answer);
      if (!answer.available) notify.success("Você está na versão mais recente");
    }, "check");

  // On success the program restarts; the button keeps loading until the window goes.
  const install = () => run(() => api.updatesInstall().then(() => new Promise<never>(() => {})), "install");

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
