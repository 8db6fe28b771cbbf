// What the overview shows of what it loaded: the figures and the checklist.
// A request that failed shows as "—" or an unavailable row, never as a figure
// or a step that looks real.
import { isOn, type Policy } from "./policies";
import { isDeactivated, type Invitation, type Member } from "./members";
import type { Tenant } from "./workspace";

export interface AuditEvent {
  id: string;
  category?: string | null;
  label?: string | null;
  userName?: string | null;
  userEmail?: string | null;
  date?: string | null;
}

/** What a load gathered; `undefined` marks a request that failed (or, for owners' parts, was not made). */
export interface OverviewRecord {
  tenant?: Tenant;
  stats?: { members?: number; organizations?: number };
  members?: Member[];
  invites?: Invitation[];
  events?: AuditEvent[];
  policies?: Policy[];
  ssoConnected?: boolean;
}

export type Figure = number | "—";

export function overviewFigures(r: OverviewRecord): { active: Figure; pending: Figure; deactivated: Figure; organizations: Figure } {
  const count = (n: unknown): Figure => (typeof n === "number" ? n : "—");
  return {
    active: r.members ? r.members.filter((m) => !isDeactivated(m)).length : count(r.stats?.members),
    pending: r.invites ? r.invites.length : "—",
    deactivated: r.members ? r.members.filter(isDeactivated).length : "—",
    organizations: count(r.stats?.organizations),
  };
}

export type StepState = "done" | "pending" | "unavailable";

export interface ChecklistStep {
  title: string;
  reason: string;
  action: string;
  view: "admin-policies" | "admin-sso" | "admin-workspace";
  state: StepState;
}

function brandApplied(tenant: Tenant): boolean {
  const b = tenant.settings?.branding;
  if (!b) return false;
  if (b.logo || b.logoDark || b.logoLight) return true;
  return Object.values(b.colors ?? {}).some((v) => typeof v === "string" && v !== "");
}

const stateOf = (known: boolean, done: boolean): StepState => (!known ? "unavailable" : done ? "done" : "pending");

/** The owner's checklist: every step, an unavailable one where its request failed. */
export function overviewChecklist(r: OverviewRecord): ChecklistStep[] {
  const policy = (type: number) => stateOf(r.policies !== undefined, isOn(r.policies ?? [], type));
  return [
    {
      title: "Exigir 2FA de todos os membros",
      reason: "Pede um segundo fator a todos que entram no workspace.",
      action: "Ativar",
      view: "admin-policies",
      state: policy(0),
    },
    {
      title: "Definir requisitos da senha mestra",
      reason: "Tamanho mínimo e complexidade ao criar ou trocar a senha mestra.",
      action: "Definir",
      view: "admin-policies",
      state: policy(1),
    },
    {
      title: "Ativar redefinição de senha pelo administrador",
      reason: "Permite recuperar o acesso de quem esquecer a senha mestra.",
      action: "Ativar",
      view: "admin-policies",
      state: policy(9),
    },
    {
      title: "Conectar o SSO da empresa",
      reason: "Login único pelo provedor de identidade (OpenID Connect).",
      action: "Conectar",
      view: "admin-sso",
      state: stateOf(r.ssoConnected !== undefined, r.ssoConnected === true),
    },
    {
      title: "Aplicar a marca da empresa",
      reason: "Logo e cores próprias no cofre.",
      action: "Personalizar",
      view: "admin-workspace",
      state: stateOf(r.tenant !== undefined, r.tenant !== undefined && brandApplied(r.tenant)),
    },
  ];
}

/** Whether single sign-on is on and set up, from the configuration's answer. */
export function ssoConnectedOf(answer: unknown): boolean {
  const record = answer as { Enabled?: unknown; Data?: { ClientId?: unknown } | null } | null;
  return record?.Enabled === true && typeof record.Data?.ClientId === "string" && record.Data.ClientId !== "";
}
