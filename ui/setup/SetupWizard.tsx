import { Suspense, useEffect, useState } from "react";
import { api } from "../api/api";
import { Button, Field, FormError, Icon, LoadingState, SelectInput, SettingRow, Switch, shortcutLabel, useAction } from "../kit";
import { statusStore, useAppStatus } from "../stores/status";
import { cx } from "../kit/cx";
import { lazyComponent, whenIdle } from "../kit/lazy";
import { autoLockChoices, minutesLabel, resolveWizardStep, wizardSteps } from "./wizard-steps";
import "./setup.css";

// The storage and vault steps, with their forms and the checks' schema
// library, are chunks of their own: the welcome comes first, and they load
// in idle time while it is read.
const StorageStep = lazyComponent(() => import("./StorageStep").then((m) => m.StorageStep));
const VaultStep = lazyComponent(() => import("./VaultStep").then((m) => m.VaultStep));

const refresh = () => statusStore.getState().refresh();

/** The first-start wizard; the step shown follows from the status, so an interrupted setup resumes. */
export function SetupWizard() {
  const status = useAppStatus();
  const [started, setStarted] = useState(false);
  const [vaultDone, setVaultDone] = useState(false);

  let step = resolveWizardStep(status, started);
  if (step === "vault" && vaultDone) step = "prefs";
  const current = wizardSteps.findIndex((s) => s.id === step);
  useEffect(
    () =>
      whenIdle(() => {
        void StorageStep.preload();
        void VaultStep.preload();
      }),
    [],
  );

  const finishVault = async () => {
    const fresh = await refresh();
    if (fresh && fresh.profiles.length > 0) setVaultDone(true);
  };

  return (
    <div className="ts-wizard" data-screen="setup">
      <aside className="ts-wizard-progress" aria-label="Etapas da configuração">
        <div className="ts-wizard-brand">
          <Icon name="shield-check" size={20} />
          Tessary
        </div>
        <ol className="ts-wizard-steps">
          {wizardSteps.map((s, i) => (
            <li
              key={s.id}
              className={cx("ts-wizard-step", i < current && "ts-wizard-step-done", i === current && "ts-wizard-step-current")}
              aria-current={i === current ? "step" : undefined}
            >
              <span className="ts-wizard-marker">{i < current ? <Icon name="check" size={14} /> : i + 1}</span>
              {s.label}
            </li>
          ))}
        </ol>
        <div className="ts-wizard-version">Versão {status.version}</div>
      </aside>
      <main className="ts-wizard-body">
        {step === "welcome" && <WelcomeStep onStart={() => setStarted(true)} />}
        <Suspense fallback={<LoadingState />}>
          {step === "storage" && <StorageStep onDone={refresh} />}
          {step === "vault" && <VaultStep onDone={finishVault} />}
        </Suspense>
        {step === "prefs" && <PrefsStep onDone={refresh} />}
      </main>
    </div>
  );
}

function WelcomeStep({ onStart }: { onStart: () => void }) {
  return (
    <div className="ts-step">
      <h1>Bem-vindo ao Tessary para Linux</h1>
      <p className="ts-step-lead">
        Um cofre de senhas que funciona sem internet. Nos próximos passos você escolhe onde guardar o cofre e decide se quer sincronizar com a Conta
        Tessary.
      </p>
      <ul className="ts-step-list">
        <li>• Criptografia ponta a ponta com a sua senha mestra</li>
        <li>• Sincronização opcional com o cofre web, a extensão e outros computadores</li>
      </ul>
      <div>
        <Button type="button" onClick={onStart}>
          Começar
        </Button>
      </div>
    </div>
  );
}

export function PrefsStep({ onDone }: { onDone: () => Promise<unknown> }) {
  const status = useAppStatus();
  const [autoLock, setAutoLock] = useState(status.settings.autoLockMinutes);
  // Off at first whatever the system reports: starting with the session is the user's explicit choice.
  const [startWithSystem, setStartWithSystem] = useState(false);
  const [shortcut, setShortcut] = useState(status.settings.globalShortcut);
  const { busy, error, run } = useAction();

  const finish = async () => {
    await run(async () => {
      await api.finishSetup({ autoLockMinutes: autoLock, startWithWindows: startWithSystem, globalShortcut: shortcut });
      await onDone();
    });
  };

  return (
    <div className="ts-step">
      <h1>Últimos ajustes</h1>
      <p className="ts-step-lead">Você pode mudar tudo isso depois em Configurações.</p>
      <Field
        label="Bloquear o cofre após inatividade"
        hint="O cofre também bloqueia quando você bloqueia a sessão (o atalho de bloqueio da área de trabalho, como Super + L)."
      >
        {(id, aria) => (
          <SelectInput id={id} {...aria} value={autoLock} onChange={(e) => setAutoLock(Number(e.target.value))}>
            {autoLockChoices.map((m) => (
              <option key={m} value={m}>
                {minutesLabel(m)}
              </option>
            ))}
          </SelectInput>
        )}
      </Field>
      <SettingRow
        title="Iniciar com o sistema"
        text="Abre minimizado ao entrar na sessão."
        control={<Switch label="Iniciar com o sistema" checked={startWithSystem} onChange={setStartWithSystem} />}
      />
      <Field label="Atalho para abrir o Tessary" hint="De qualquer programa, traz o Tessary para a frente com a busca pronta.">
        {(id, aria) => (
          <SelectInput id={id} {...aria} value={shortcut} onChange={(e) => setShortcut(e.target.value)}>
            {status.settings.shortcutPresets.map((s) => (
              <option key={s} value={s}>
                {shortcutLabel(s)}
              </option>
            ))}
          </SelectInput>
        )}
      </Field>
      <FormError error={error} />
      <div>
        <Button type="button" loading={busy} onClick={finish}>
          Concluir
        </Button>
      </div>
    </div>
  );
}
