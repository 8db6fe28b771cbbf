import { adminApi, errorMessage } from "../api";
import { AdminPageHeader, AdminSection, Button, Icon, LoadingState, StatCard, formatRelativeTime, useLoad } from "../kit";
import { cx } from "../kit/cx";
import { adminNavFor } from "../shared/admin-nav";
import { isOwner } from "../stores/catalogue";
import { vaultStore } from "../stores/vault";
import type { Invitation, Member } from "./members";
import { overviewChecklist, overviewFigures, ssoConnectedOf, type AuditEvent, type ChecklistStep, type OverviewRecord } from "./overview";
import type { Policy } from "./policies";
import type { Tenant } from "./workspace";
import { CategoryIcon } from "./CategoryIcon";
import { ErrorNotice } from "./parts";
import "./admin.css";

const orNone = <T,>(request: Promise<T>): Promise<T | undefined> => request.catch(() => undefined);

async function loadRecord(owner: boolean): Promise<{ record: OverviewRecord; error: string | null }> {
  const [tenant, stats, members, invites, audit] = await Promise.all([
    adminApi.tenant<Tenant>().then(
      (t) => ({ ok: true as const, value: t ?? {} }),
      (failure: unknown) => ({ ok: false as const, message: errorMessage(failure) }),
    ),
    orNone(adminApi.tenantStats<OverviewRecord["stats"]>()),
    orNone(adminApi.members<Member[]>()),
    orNone(adminApi.invites<Invitation[]>()),
    orNone(adminApi.auditLog<{ data?: AuditEvent[] } | null>({ limit: 6, offset: 0 })),
  ]);
  const record: OverviewRecord = {
    tenant: tenant.ok ? tenant.value : undefined,
    stats: stats ?? undefined,
    members: Array.isArray(members) ? members : undefined,
    invites: Array.isArray(invites) ? invites : undefined,
    events: Array.isArray(audit?.data) ? audit.data : undefined,
  };
  if (owner) {
    const [policies, sso] = await Promise.all([orNone(adminApi.policies<Policy>()), orNone(adminApi.sso())]);
    record.policies = policies;
    record.ssoConnected = sso === undefined ? undefined : ssoConnectedOf(sso);
  }
  return { record, error: tenant.ok ? null : tenant.message };
}

type OverviewLoad = Awaited<ReturnType<typeof loadRecord>>;

// A refresh whose tenant request failed keeps what the last load showed.
const keepRecordOnFailure = (shown: OverviewLoad | null, fresh: OverviewLoad): OverviewLoad =>
  fresh.error !== null && shown ? { ...shown, error: fresh.error } : fresh;

/** The console's first page: the workspace in figures, the owner's checklist and the latest events. */
export function AdminOverview({ roles }: { roles: readonly string[] }) {
  const owner = isOwner(roles);
  const go = (view: Parameters<ReturnType<typeof vaultStore.getState>["setView"]>[0]) => vaultStore.getState().setView(view);
  const overview = useLoad(() => loadRecord(owner), owner ? "owner" : "admin", { merge: keepRecordOnFailure });
  const record = overview.data?.record ?? null;
  const error = overview.data?.error ?? null;
  const busy = overview.loading;
  const load = overview.reload;

  if (record === null) return <LoadingState label="Carregando visão geral" />;
  const figures = overviewFigures(record);
  const steps = owner ? overviewChecklist(record) : [];
  const shortcuts = adminNavFor(roles).filter((e) => e.view !== "admin-overview");
  return (
    <div className="ts-page ts-admin-page">
      <AdminPageHeader
        eyebrow="Workspace"
        title={record.tenant?.name || "Visão geral"}
        description={record.tenant?.slug ? <code className="ts-admin-mono">{record.tenant.slug}</code> : undefined}
        actions={
          <>
            <Button type="button" variant="ghost" size="icon" aria-label="Atualizar" disabled={busy} onClick={load}>
              <Icon name="refresh-cw" className={busy ? "ts-spin" : undefined} />
            </Button>
            {owner && (
              <Button type="button" variant="outline" onClick={() => go("admin-workspace")}>
                Configurações
              </Button>
            )}
            <Button type="button" onClick={() => go("admin-members")}>
              Convidar pessoas
            </Button>
          </>
        }
      />
      <ErrorNotice error={error} />
      <div className="ts-admin-grid-2">
        <StatCard
          label="Membros ativos"
          value={figures.active}
          hint={`${figures.pending} convite(s) pendente(s) · ${figures.deactivated} desativado(s)`}
          onClick={() => go("admin-members")}
        />
        <StatCard label="Organizações" value={figures.organizations} hint="Grupos com cofres compartilhados" />
      </div>
      {steps.length > 0 && <Checklist steps={steps} onGo={go} />}
      <AdminSection
        title="Eventos recentes"
        actions={
          <Button type="button" size="sm" variant="ghost" onClick={() => go("admin-audit")}>
            Ver auditoria <Icon name="chevron-right" />
          </Button>
        }
      >
        {record.events === undefined ? (
          <p className="ts-muted">Não foi possível carregar a auditoria agora.</p>
        ) : record.events.length === 0 ? (
          <p className="ts-muted">Nenhum evento registrado.</p>
        ) : (
          <ul className="ts-admin-access">
            {record.events.map((event) => (
              <li key={event.id} className="ts-admin-ip-row">
                <CategoryIcon category={event.category ?? ""} size="sm" />
                <div className="ts-admin-status-main">
                  <div>{event.label}</div>
                  <div className="ts-admin-person-mail">{event.userName || event.userEmail || "Sistema"}</div>
                </div>
                <span className="ts-muted">{formatRelativeTime(event.date)}</span>
              </li>
            ))}
          </ul>
        )}
      </AdminSection>
      {shortcuts.length > 0 && (
        <AdminSection title="Atalhos">
          <div className="ts-admin-shortcuts">
            {shortcuts.map((entry) => (
              <button key={entry.view} type="button" className="ts-admin-choice" onClick={() => go(entry.view)}>
                <span className="ts-admin-choice-title">
                  <entry.icon size={16} aria-hidden="true" /> {entry.label}
                  <Icon name="chevron-right" aria-hidden="true" className="ts-admin-count" />
                </span>
                <span className="ts-admin-choice-hint">{entry.hint}</span>
              </button>
            ))}
          </div>
        </AdminSection>
      )}
    </div>
  );
}

const stateText = { done: " (concluído)", pending: " (pendente)", unavailable: " (indisponível)" } as const;

function Checklist({ steps, onGo }: { steps: ChecklistStep[]; onGo: (view: ChecklistStep["view"]) => void }) {
  const done = steps.filter((s) => s.state === "done").length;
  return (
    <AdminSection title="Proteja o workspace" description={`${done} de ${steps.length} passos concluídos`}>
      <ul className="ts-admin-access">
        {steps.map((step) => (
          <li key={step.title} className="ts-admin-ip-row">
            <span className={cx("ts-admin-mark", `ts-admin-mark-${step.state}`)} aria-hidden="true">
              {step.state === "done" && <Icon name="check" size={14} />}
              {step.state === "unavailable" && "?"}
            </span>
            <div className="ts-admin-status-main">
              <div className="ts-admin-person-name">
                {step.title}
                <span className="ts-visually-hidden">{stateText[step.state]}</span>
              </div>
              <div className="ts-admin-person-mail">{step.state === "unavailable" ? "Não foi possível verificar agora." : step.reason}</div>
            </div>
            <Button type="button" size="sm" variant={step.state === "pending" ? "primary" : "ghost"} onClick={() => onGo(step.view)}>
              {step.state === "pending" ? step.action : "Ver"}
            </Button>
          </li>
        ))}
      </ul>
    </AdminSection>
  );
}
