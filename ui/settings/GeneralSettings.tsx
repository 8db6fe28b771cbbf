import type { ReactNode } from "react";
import type { SettingsInput } from "../api/types";
import { Card, SelectInput, SettingRow, Switch, shortcutLabel } from "../kit";
import { useAppStatus } from "../stores/status";
import { RecoveryKitPanel } from "./RecoveryKitPanel";
import { autoLockChoices, clipboardChoices, numberChoices, themeChoices, wholeNumber } from "./rules";
import { saveSetting } from "../shared/save-setting";

type Option = { value: string | number; label: string };

function SettingSelect({
  label,
  value,
  options,
  onPick,
}: {
  label: string;
  value: string | number;
  options: readonly Option[];
  onPick: (text: string) => void;
}) {
  return (
    <SelectInput aria-label={label} value={String(value)} onChange={(e) => onPick(e.target.value)}>
      {options.map((o) => (
        <option key={o.value} value={String(o.value)}>
          {o.label}
        </option>
      ))}
    </SelectInput>
  );
}

function switchRow(title: string, text: ReactNode, checked: boolean, key: keyof SettingsInput) {
  // The new value is the opposite of what the status shows, so two quick
  // clicks before the first answer send the same value twice.
  return (
    <SettingRow
      title={title}
      text={text}
      control={<Switch label={title} checked={checked} onChange={() => void saveSetting({ [key]: !checked })} />}
    />
  );
}

function numberSetting(text: string, save: (value: number) => void) {
  const value = wholeNumber(text);
  if (value !== null) save(value);
}

/** The tab "general": every preference of the program, each saved as soon as it changes. */
export function GeneralSettings() {
  const status = useAppStatus();
  const s = status.settings;
  return (
    <Card className="ts-settings-card">
      <SettingRow
        title="Tema"
        control={<SettingSelect label="Tema" value={s.theme} options={themeChoices} onPick={(theme) => void saveSetting({ theme })} />}
      />
      <SettingRow
        title="Bloquear após inatividade"
        text="Sem uso do teclado ou mouse na sessão da área de trabalho."
        control={
          <SettingSelect
            label="Bloquear após inatividade"
            value={s.autoLockMinutes}
            options={numberChoices(autoLockChoices, s.autoLockMinutes, "min")}
            onPick={(text) => numberSetting(text, (autoLockMinutes) => void saveSetting({ autoLockMinutes }))}
          />
        }
      />
      {switchRow("Bloquear junto com a sessão", "Quando você bloqueia a sessão (Super + L).", s.lockOnSessionLock, "lockOnSessionLock")}
      <SettingRow
        title="Limpar área de transferência"
        text="Apaga o que o Tessary copiou depois de alguns segundos."
        control={
          <SettingSelect
            label="Limpar área de transferência"
            value={s.clipboardClearSeconds}
            options={numberChoices(clipboardChoices, s.clipboardClearSeconds, "segundos")}
            onPick={(text) => numberSetting(text, (clipboardClearSeconds) => void saveSetting({ clipboardClearSeconds }))}
          />
        }
      />
      {switchRow("Iniciar com o sistema", "Abre minimizado ao entrar na sessão.", s.startWithWindows, "startWithWindows")}
      {switchRow(
        "Mostrar ícones dos sites",
        "Busca o ícone do primeiro site de cada login pela Conta Tessary (só o domínio sai do computador). Desligado, aparecem as iniciais.",
        s.showIcons,
        "showIcons",
      )}
      {switchRow(
        "Ao fechar, manter na bandeja",
        "A janela some, mas o Tessary continua perto do relógio: o atalho e a sincronização seguem funcionando.",
        s.closeToTray,
        "closeToTray",
      )}
      <SettingRow
        title="Atalho para abrir o Tessary"
        text="Funciona de qualquer programa: traz o Tessary para a frente com a busca pronta."
        control={
          <SettingSelect
            label="Atalho para abrir o Tessary"
            value={s.globalShortcut}
            options={s.shortcutPresets.map((preset) => ({ value: preset, label: shortcutLabel(preset) }))}
            onPick={(globalShortcut) => void saveSetting({ globalShortcut })}
          />
        }
      />
      <RecoveryKitPanel />
    </Card>
  );
}
