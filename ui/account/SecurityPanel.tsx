import { ArrowRight, Fingerprint, KeyRound, LifeBuoy, ShieldCheck, Smartphone, UsbIcon } from "lucide-react";
import { useState } from "react";
import { api } from "../api/api";
import type { SecurityOverview } from "../api/types";
import { Badge, Button, Card, FeatureRow, formatDate, TabPanel, Tabs, useLoad, type TabEntry } from "../kit";
import { vaultStore } from "../stores/vault";
import { openWebPage, SectionHeader } from "./parts";
import { PasswordChangePanel } from "./PasswordChangePanel";
import { RecoveryKeyPanel } from "./RecoveryKeyPanel";
import { extraProtectionCount, passkeysSummary } from "./security-text";
import { TwoFactorPanel } from "./TwoFactorPanel";

export type SecurityTab = "overview" | "password" | "two-factor" | "passkeys" | "recovery-key";

export const securityTabs: readonly TabEntry<SecurityTab>[] = [
  { id: "overview", label: "Visão geral" },
  { id: "password", label: "Senha mestra" },
  { id: "two-factor", label: "Dois fatores" },
  { id: "passkeys", label: "Passkeys" },
  { id: "recovery-key", label: "Chave de recuperação" },
];

const unreadable: SecurityOverview = { twoFactor: null, passkeys: null, recovery: null };

export function SecurityPanel({ synced }: { synced: boolean }) {
  if (!synced) return <LocalSecurityPanel />;
  return <AccountSecurityPanel />;
}

function AccountSecurityPanel() {
  const [tab, setTab] = useState<SecurityTab>("overview");
  // A refused overview is shown as unreadable; a reload keeps the last one until it answers.
  const { data: overview, reload: loadOverview } = useLoad(() => api.accountSecurity().catch(() => unreadable), "overview");

  return (
    <div className="ts-account-stack">
      <Tabs tabs={securityTabs} selected={tab} onSelect={setTab} label="Segurança" idBase="security" />
      <TabPanel idBase="security" selected={tab} className="ts-account-stack">
        {tab === "overview" && (
          <>
            <SecurityOverviewPanel status={overview} onOpen={setTab} />
            <FingerprintPanel />
          </>
        )}
        {tab === "password" && <PasswordChangePanel synced />}
        {tab === "two-factor" && <TwoFactorPanel onChange={loadOverview} />}
        {tab === "passkeys" && <PasskeysPanel list={overview === null ? undefined : overview.passkeys} />}
        {tab === "recovery-key" && <RecoveryKeyPanel onChange={loadOverview} />}
      </TabPanel>
    </div>
  );
}

function OpenButton({ label, onClick }: { label: string; onClick: () => void }) {
  return (
    <Button variant="outline" size="sm" onClick={onClick}>
      {label}
      <ArrowRight size={14} aria-hidden />
    </Button>
  );
}

function recoveryText(recovery: SecurityOverview["recovery"]): string {
  if (recovery === null) return "Não foi possível consultar agora.";
  if (!recovery.enabled) return "Abre o cofre se você esquecer a senha mestra.";
  return `Ativa${recovery.createdAt ? ` desde ${formatDate(recovery.createdAt)}` : ""}.`;
}

export function SecurityOverviewPanel({ status, onOpen }: { status: SecurityOverview | null; onOpen: (tab: SecurityTab) => void }) {
  const count = status ? extraProtectionCount(status) : 0;
  const twoFactor = status?.twoFactor ?? null;
  const recovery = status?.recovery ?? null;
  return (
    <Card>
      <SectionHeader
        title="Segurança da conta"
        text="Senha mestra e proteções extras de acesso ao cofre."
        actions={status && <Badge tone={count === 3 ? "success" : "warning"}>{count} de 3 proteções extras ativas</Badge>}
      />
      <FeatureRow
        icon={<KeyRound size={18} aria-hidden />}
        title="Senha mestra"
        text="Trocar a senha mestra encerra a sessão em todos os dispositivos."
        actions={<OpenButton label="Alterar" onClick={() => onOpen("password")} />}
      />
      <FeatureRow
        icon={<Smartphone size={18} aria-hidden />}
        title="Autenticação em dois fatores"
        text={status && twoFactor === null ? "Não foi possível consultar agora." : "App autenticador (TOTP)."}
        actions={
          <>
            {twoFactor !== null && <Badge tone={twoFactor ? "success" : "muted"}>{twoFactor ? "Ativo" : "Desativado"}</Badge>}
            <OpenButton label={twoFactor ? "Gerenciar" : "Configurar"} onClick={() => onOpen("two-factor")} />
          </>
        }
      />
      <FeatureRow
        icon={<UsbIcon size={18} aria-hidden />}
        title="Passkeys"
        text={status ? passkeysSummary(status.passkeys) : "Carregando…"}
        actions={<OpenButton label="Gerenciar" onClick={() => onOpen("passkeys")} />}
      />
      <FeatureRow
        icon={<LifeBuoy size={18} aria-hidden />}
        title="Chave de recuperação"
        text={status ? recoveryText(recovery) : "Carregando…"}
        actions={
          <>
            {recovery && <Badge tone={recovery.enabled ? "success" : "warning"}>{recovery.enabled ? "Ativa" : "Não configurada"}</Badge>}
            <OpenButton label={recovery?.enabled ? "Gerenciar" : "Gerar"} onClick={() => onOpen("recovery-key")} />
          </>
        }
      />
    </Card>
  );
}

export function FingerprintPanel() {
  const fingerprint = useLoad(
    () =>
      api.accountFingerprint().then(
        (answer) => (typeof answer === "string" && answer !== "" ? answer : null),
        () => null,
      ),
    "fingerprint",
  );
  // undefined while it loads; null when there is none to show.
  const phrase = fingerprint.loading ? undefined : fingerprint.data;
  return (
    <Card>
      <SectionHeader
        title={
          <>
            <Fingerprint size={16} aria-hidden /> Impressão digital da sua chave
          </>
        }
        text="Quando um Owner ou Admin for confirmar seu acesso a uma organização, ele vai ver este código. Leia para ele por telefone ou pessoalmente: só confirme se for idêntico."
      />
      <p className="ts-account-card-body ts-mono selectable ts-account-fingerprint" data-testid="fingerprint">
        {phrase === undefined ? "Calculando…" : phrase === null ? "Indisponível para esta conta." : phrase}
      </p>
    </Card>
  );
}

export function PasskeysPanel({ list }: { list: string[] | null | undefined }) {
  return (
    <Card>
      <SectionHeader title="Passkeys" text={list === undefined ? "Carregando…" : passkeysSummary(list)} />
      {list && list.length > 0 && (
        <ul className="ts-account-passkeys">
          {list.map((name, i) => (
            <li key={`${i}-${name}`} className="ts-row">
              {name}
            </li>
          ))}
        </ul>
      )}
      <div className="ts-account-card-footer">
        <span className="ts-row-text">Registrar uma passkey usa o navegador (biometria, PIN ou chave de hardware).</span>
        <Button variant="outline" size="sm" onClick={() => openWebPage("passkeys")}>
          Gerenciar no cofre web
        </Button>
      </div>
    </Card>
  );
}

export function LocalSecurityPanel() {
  return (
    <div className="ts-account-stack">
      <PasswordChangePanel synced={false} />
      <Card>
        <FeatureRow
          icon={<ShieldCheck size={18} aria-hidden />}
          title="Kit de recuperação"
          text="Código para redefinir a senha mestra se você esquecê-la."
          actions={<OpenButton label="Abrir" onClick={() => vaultStore.getState().openSettings("general")} />}
        />
      </Card>
    </div>
  );
}
