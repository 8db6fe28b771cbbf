import { ChevronLeft, ChevronRight } from "lucide-react";
import { useEffect, useState } from "react";
import { deviceTypeName } from "../account/devices";
import { adminApi } from "../api/admin";
import { saveFileDialog } from "../bridge/dialogs";
import { AdminPageHeader, Button, FilterChip, Icon, LoadingState, TextInput, notify, useAction, useLoad, FormError, notifyFailure } from "../kit";
import {
  AUDIT_PAGE_SIZE,
  AUDIT_SEARCH_DELAY_MS,
  auditCsvFileName,
  auditDetailLines,
  auditPeriodPresets,
  auditRangeText,
  auditTimeOfDay,
  buildAuditCsv,
  buildAuditQuery,
  emptyAuditFilters,
  hasAuditFilters,
  presetRange,
  relativeDayLabel,
  type AuditAnswer,
  type AuditEvent,
  type AuditFilters,
} from "./audit";
import { auditExportMessage, gatherAuditEvents } from "./audit-export";
import { CategoryIcon } from "./CategoryIcon";
import "./audit.css";

interface Member {
  email?: string | null;
  name?: string | null;
  memberId?: string | null;
}

const search = (query: Parameters<typeof adminApi.auditLog>[0]) => adminApi.auditLog<AuditAnswer | null>(query);

interface AuditPage {
  events: AuditEvent[];
  total: number;
  categories: string[];
}

async function auditPage(query: Parameters<typeof search>[0]): Promise<AuditPage> {
  const answer = await search(query);
  const offered = answer?.meta?.categories;
  return { events: answer?.data ?? [], total: answer?.meta?.total ?? 0, categories: Array.isArray(offered) ? offered : [] };
}

// A page that offers no categories leaves the ones offered before on the filter.
const keepCategories = (shown: AuditPage | null, fresh: AuditPage): AuditPage =>
  fresh.categories.length > 0 ? fresh : { ...fresh, categories: shown?.categories ?? [] };

function useAuditList(filters: AuditFilters, page: number) {
  const query = buildAuditQuery(filters, { limit: AUDIT_PAGE_SIZE, offset: page * AUDIT_PAGE_SIZE });
  // The page shown stays while the next filter or page loads.
  const list = useLoad(() => auditPage(query), JSON.stringify(query), { keep: true, merge: keepCategories });
  const result = list.data ?? (list.error !== null ? { events: [], total: 0 } : null);
  return { result, categories: list.data?.categories ?? [], loading: list.loading, error: list.error, reload: list.reload };
}

export function AdminAudit() {
  const [filters, setFilters] = useState<AuditFilters>(emptyAuditFilters);
  const [typed, setTyped] = useState("");
  const [page, setPage] = useState(0);
  const memberList = useLoad(() => adminApi.members<Member[]>(), "members").data;
  const members = Array.isArray(memberList) ? memberList : [];
  const { busy: exporting, run } = useAction({ toast: "exportar a auditoria" });
  const { result, categories, loading, error, reload } = useAuditList(filters, page);

  useEffect(() => {
    const t = typed.trim();
    if (t === filters.q) return;
    const timer = setTimeout(() => {
      setFilters((f) => ({ ...f, q: t }));
      setPage(0);
    }, AUDIT_SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [typed, filters.q]);

  const change = (part: Partial<AuditFilters>) => {
    setFilters((f) => ({ ...f, ...part }));
    setPage(0);
  };
  const clear = () => {
    setTyped("");
    setFilters(emptyAuditFilters);
    setPage(0);
  };

  const exportCsv = async () => {
    const path = await saveFileDialog({
      title: "Exportar registro de auditoria",
      defaultPath: auditCsvFileName(filters),
      filters: [{ name: "CSV", extensions: ["csv"] }],
    }).catch((failure) => {
      notifyFailure("escolher o arquivo", failure);
      return null;
    });
    if (!path) return;
    await run(async () => {
      const gathered = await gatherAuditEvents(filters, search);
      await adminApi.exportCsv(path, buildAuditCsv(gathered.events, deviceTypeName));
      notify.success(auditExportMessage(gathered.events.length, gathered));
    });
  };

  if (result === null) return <LoadingState label="Carregando auditoria" />;
  const filtered = hasAuditFilters(filters, typed);
  return (
    <div className="ts-page ts-audit">
      <AdminPageHeader
        title="Auditoria"
        description="Tudo o que acontece no workspace, com quem fez, quando e de onde. Os registros não podem ser editados."
        actions={
          <>
            <Button variant="outline" loading={exporting} disabled={result.total === 0} onClick={() => void exportCsv()}>
              {!exporting && <Icon name="download" />}
              Exportar CSV
            </Button>
            <Button variant="ghost" size="icon" aria-label="Atualizar" title="Atualizar" disabled={loading} onClick={reload}>
              <Icon name="refresh-cw" className={loading ? "ts-spin" : undefined} />
            </Button>
          </>
        }
      />
      <AuditFilterRow filters={filters} typed={typed} members={members} onType={setTyped} onChange={change} onClear={clear} filtered={filtered} />
      {categories.length > 0 && (
        <div role="group" aria-label="Tipo de evento" className="ts-audit-chips">
          <FilterChip active={filters.category === ""} onClick={() => change({ category: "" })}>
            Todos os tipos
          </FilterChip>
          {categories.map((c) => (
            <FilterChip key={c} active={filters.category === c} onClick={() => change({ category: filters.category === c ? "" : c })}>
              {c}
            </FilterChip>
          ))}
        </div>
      )}
      <FormError error={error} />
      {result.events.length === 0 ? (
        <div className="ts-audit-empty">
          <Icon name="file-text" size={24} />
          {filtered ? (
            <>
              <p>Nenhum evento corresponde aos filtros</p>
              <Button variant="outline" size="sm" onClick={clear}>
                Limpar filtros
              </Button>
            </>
          ) : (
            <p>Nenhum evento registrado</p>
          )}
        </div>
      ) : (
        <>
          <AuditTable events={result.events} loading={loading} />
          <div className="ts-audit-pager">
            <span aria-live="polite">{auditRangeText(page, result.events.length, result.total)}</span>
            <Button variant="outline" size="sm" disabled={page === 0 || loading} onClick={() => setPage((p) => p - 1)}>
              <ChevronLeft size={16} aria-hidden />
              Anterior
            </Button>
            <Button
              variant="outline"
              size="sm"
              disabled={(page + 1) * AUDIT_PAGE_SIZE >= result.total || loading}
              onClick={() => setPage((p) => p + 1)}
            >
              Próxima
              <ChevronRight size={16} aria-hidden />
            </Button>
          </div>
        </>
      )}
    </div>
  );
}

function AuditFilterRow({
  filters,
  typed,
  members,
  filtered,
  onType,
  onChange,
  onClear,
}: {
  filters: AuditFilters;
  typed: string;
  members: Member[];
  filtered: boolean;
  onType: (t: string) => void;
  onChange: (part: Partial<AuditFilters>) => void;
  onClear: () => void;
}) {
  const today = new Date();
  return (
    <div className="ts-audit-filters">
      <div className="ts-field">
        <label htmlFor="audit-q" className="ts-field-label">
          Pessoa
        </label>
        <div className="ts-audit-search">
          <Icon name="search" />
          <TextInput
            id="audit-q"
            type="search"
            list="audit-members"
            placeholder="Nome ou e-mail do membro"
            maxLength={100}
            value={typed}
            onChange={(e) => onType(e.target.value)}
          />
        </div>
        <datalist id="audit-members">
          {members
            .filter((m) => m.email)
            .map((m) => (
              <option key={m.memberId ?? m.email!} value={m.email!}>
                {m.name || m.email}
              </option>
            ))}
        </datalist>
      </div>
      <div className="ts-field">
        <label htmlFor="audit-from" className="ts-field-label">
          De
        </label>
        <TextInput
          id="audit-from"
          type="date"
          value={filters.from}
          max={filters.to || undefined}
          onChange={(e) => onChange({ from: e.target.value })}
        />
      </div>
      <div className="ts-field">
        <label htmlFor="audit-to" className="ts-field-label">
          Até
        </label>
        <TextInput id="audit-to" type="date" value={filters.to} min={filters.from || undefined} onChange={(e) => onChange({ to: e.target.value })} />
      </div>
      <div role="group" aria-label="Período" className="ts-audit-chips">
        {auditPeriodPresets.map((preset) => {
          const range = presetRange(preset.days, today);
          return (
            <FilterChip key={preset.days} active={range.from === filters.from && range.to === filters.to} onClick={() => onChange(range)}>
              {preset.label}
            </FilterChip>
          );
        })}
      </div>
      {filtered && (
        <Button variant="ghost" onClick={onClear}>
          <Icon name="x" />
          Limpar filtros
        </Button>
      )}
    </div>
  );
}

function AuditTable({ events, loading }: { events: AuditEvent[]; loading: boolean }) {
  const now = new Date();
  return (
    <div className="ts-audit-scroll">
      <table className="ts-audit-table" data-loading={loading || undefined}>
        <caption className="ts-visually-hidden">Eventos de auditoria</caption>
        <thead>
          <tr>
            <th scope="col">Quando</th>
            <th scope="col">Evento</th>
            <th scope="col">Pessoa</th>
            <th scope="col">Origem</th>
          </tr>
        </thead>
        <tbody>
          {events.map((event, i) => {
            const details = auditDetailLines(event);
            return (
              <tr key={event.id ?? i}>
                <td>
                  <div className="ts-mono">{auditTimeOfDay(event.date)}</div>
                  <div className="ts-audit-sub">{relativeDayLabel(event.date, now)}</div>
                </td>
                <td>
                  <div className="ts-audit-event">
                    <CategoryIcon category={event.category} />
                    <div>
                      <div className="ts-audit-label">{event.label}</div>
                      <div className="ts-audit-sub">{event.category}</div>
                      {details.length > 0 && <div className="ts-audit-sub">{details.join(" · ")}</div>}
                    </div>
                  </div>
                </td>
                <td>
                  {event.userName || event.userEmail ? (
                    <>
                      <div>{event.userName || event.userEmail}</div>
                      {event.userName && event.userEmail && <div className="ts-audit-sub">{event.userEmail}</div>}
                    </>
                  ) : (
                    <span className="ts-audit-sub">Sistema</span>
                  )}
                </td>
                <td>
                  <div className="ts-mono">{event.ipAddress || "—"}</div>
                  {event.deviceType !== undefined && event.deviceType !== null && (
                    <div className="ts-audit-sub">{deviceTypeName(event.deviceType)}</div>
                  )}
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}
