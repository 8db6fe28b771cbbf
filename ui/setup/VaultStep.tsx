import { useEffect, useMemo, useRef, useState, type FormEvent } from "react";
import { api } from "../api/api";
import type { AppStatus } from "../api/types";
import { Button, Field, FormError, Icon, Notice, NewPasswordFields, TabPanel, Tabs, TextInput, type TabEntry, useAction, useRefusal } from "../kit";
import { RecoveryKitDialog } from "../shared/RecoveryKitDialog";
import { useAppStatus } from "../stores/status";
import { firstRefusal, localVaultSchema } from "../validation";
import { ChoiceCard } from "../shared/ChoiceCard";
import { EmailVerifyForm } from "./EmailVerifyForm";
import { LoginForm } from "./LoginForm";
import { RegisterForm } from "./RegisterForm";
import { baseDomainOf } from "./slug";

/** What the e-mail of a local vault means for its owner. */
export const emailHint = "Identifica o cofre e faz parte da chave que o protege: para desbloquear, digite sempre este mesmo e-mail.";

/**
 * `titled`: the step shows its own heading; false inside a dialog whose title
 * already names it, so the screen has one heading.
 */
export type VaultStepProps = { onDone: () => Promise<void> | void; titled?: boolean };

type Choice = "sync" | "local";

/**
 * What the user can do with the vaults the storage already holds. The storage
 * is named as what it is ("banco" alone reads as a bank beside a folder of banks).
 */
export function existingVaults(status: AppStatus): string {
  const emails = status.profiles.map((p) => p.email).join(", ");
  const where = status.storage?.mode === "postgres" ? "Este banco de dados" : "Este arquivo do cofre";
  if (status.profiles.length === 1) {
    return `${where} já tem o cofre de ${emails}. Para abri-lo, clique em Usar cofre existente e digite a senha mestra dele.`;
  }
  return `${where} já tem ${status.profiles.length} cofres (${emails}). Para abrir um deles, clique em Usar cofre existente, escolha o cofre e digite a senha mestra dele.`;
}

/** Creates the vault the user opens: an account's synchronised vault or a local one with its own master password. */
const accountTabs: readonly TabEntry<"signin" | "register">[] = [
  { id: "signin", label: "Conta Tessary" },
  { id: "register", label: "Criar conta" },
];

export function VaultStep({ onDone, titled = true }: VaultStepProps) {
  const status = useAppStatus();
  const pending = status.pendingLogin;
  const [choice, setChoice] = useState<Choice | null>(pending ? "sync" : null);
  const [tab, setTab] = useState<"signin" | "register">("signin");
  const [registered, setRegistered] = useState<string | null>(null);
  const [email, setEmail] = useState(pending?.email ?? "");
  const [name, setName] = useState("");
  const [password, setPassword] = useState("");
  const [confirm, setConfirm] = useState("");
  const { busy, error, setError, run } = useAction();
  const typed = useMemo(() => ({ email, name: name === "" ? undefined : name, password, confirm }), [email, name, password, confirm]);
  const { refusal, refuse, clear } = useRefusal(typed, (values) => firstRefusal(localVaultSchema, values));
  const [recoveryCode, setRecoveryCode] = useState<string | null>(null);

  const createLocal = async (e: FormEvent) => {
    e.preventDefault();
    setError(null);
    clear();
    const refused = firstRefusal(localVaultSchema, typed);
    if (refused) {
      refuse(refused);
      return;
    }
    await run(async () => {
      const result = await api.createLocalVault({ email, name: name === "" ? undefined : name, password });
      // The typed password is not needed past this point.
      setPassword("");
      setConfirm("");
      setRecoveryCode(result.recoveryCode);
    });
  };

  const createAccount = async () => {
    await run(async () => {
      await api.createAccountVault();
      await onDone();
    });
  };

  const otherAccount = async () => {
    try {
      await api.logout();
    } catch {
      return;
    }
    await onDone();
  };

  const postgres = status.storage?.mode === "postgres";

  // A chosen way shows its first field: in a short dialog it may start below the fold.
  const step = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (choice === null) return;
    step.current?.querySelector(".ts-choices ~ .ts-panel :is(input, select, textarea)")?.scrollIntoView?.({ block: "nearest" });
  }, [choice]);

  return (
    <div ref={step} className="ts-step">
      {titled && <h1>Sincronizar com a Conta Tessary?</h1>}
      <p className="ts-step-lead">
        {`Com sincronização, os itens aparecem também no cofre web, na extensão e nos outros dispositivos. Sem ela, o cofre fica só aqui${postgres ? " (no servidor da rede)" : ""}.`}
      </p>
      {status.profiles.length > 0 && (
        <Notice tone="primary">
          <span>{existingVaults(status)}</span> {/* Offered beside the new vault's choices, never stronger than them. */}
          <Button type="button" size="sm" variant="outline" onClick={() => void onDone()}>
            Usar cofre existente
          </Button>
        </Notice>
      )}
      <div className="ts-choices">
        <ChoiceCard
          icon={<Icon name="cloud" />}
          title="Sincronizar"
          text="Entre com a Conta Tessary. Funciona offline e envia as mudanças quando houver internet."
          chosen={choice === "sync"}
          onChoose={() => setChoice("sync")}
        />
        <ChoiceCard
          icon={<Icon name="lock" />}
          title="Só neste computador"
          text="Sem conta. Você cria uma senha mestra para este cofre."
          chosen={choice === "local"}
          onChoose={() => setChoice("local")}
        />
      </div>

      {choice === "sync" && pending && (
        <div className="ts-panel">
          <p>
            Conta <strong>{pending.email}</strong> · workspace <span className="ts-mono">{pending.tenantSlug}</span>
          </p>
          <p className="ts-step-lead">A senha mestra deste cofre é a mesma da Conta Tessary.</p>
          <FormError error={error} />
          <div className="ts-row-buttons">
            <Button type="button" loading={busy} onClick={createAccount}>
              Criar cofre sincronizado
            </Button>
            <Button type="button" variant="ghost" onClick={otherAccount}>
              Usar outra conta
            </Button>
          </div>
        </div>
      )}

      {choice === "sync" && !pending && (
        <div className="ts-panel">
          <Tabs tabs={accountTabs} selected={tab} onSelect={setTab} label="Conta" idBase="vault-account" tabClassName="ts-tab" />
          <TabPanel idBase="vault-account" selected={tab}>
            {tab === "signin" ? (
              <LoginForm
                purpose="sync"
                showServer
                defaultServer={status.accountServerUrl}
                initialEmail={registered ?? ""}
                onSuccess={() => onDone()}
              />
            ) : registered === null ? (
              <RegisterForm baseDomain={baseDomainOf(status.accountServerUrl)} onRegistered={setRegistered} />
            ) : (
              <div className="ts-form">
                <Notice tone="success">Conta criada. Confirme o e-mail antes de entrar.</Notice>
                <EmailVerifyForm email={registered} purpose="sync" onVerified={() => setTab("signin")} />
              </div>
            )}
          </TabPanel>
        </div>
      )}

      {choice === "local" && (
        <form className="ts-panel ts-form" onSubmit={createLocal} autoComplete="off" noValidate>
          <Field label="E-mail" hint={emailHint}>
            {(id, aria) => <TextInput id={id} {...aria} type="email" required value={email} onChange={(e) => setEmail(e.target.value)} />}
          </Field>
          <Field label="Nome (opcional)">
            {(id, aria) => <TextInput id={id} {...aria} value={name} onChange={(e) => setName(e.target.value)} />}
          </Field>
          <NewPasswordFields
            label="Senha mestra"
            hint="Mínimo de 12 caracteres. Em seguida o app mostra um código de recuperação, para o caso de você esquecê-la."
            confirmLabel="Confirme a senha mestra"
            password={password}
            confirm={confirm}
            onPasswordChange={setPassword}
            onConfirmChange={setConfirm}
          />
          <FormError error={refusal ?? error} />
          <div className="ts-form-actions">
            <Button type="submit" loading={busy}>
              Criar cofre
            </Button>
          </div>
        </form>
      )}

      <RecoveryKitDialog
        code={recoveryCode}
        email={email}
        onClose={() => {
          setRecoveryCode(null);
          void onDone();
        }}
      />
    </div>
  );
}
