import { useEffect, useState } from "react";
import { adminApi, errorMessage } from "../api";
import { AdminPageHeader, AdminSection, Badge, FilterChip, LoadingState, SettingRow, Switch, notify, useAction } from "../kit";
import { policyCatalogue } from "../stores/catalogue";
import {
  allowedTypes,
  cataloguePolicies,
  isOn,
  nextAllowedTypes,
  onCount,
  policyItemTypes,
  policyOf,
  replacePolicy,
  rotationDayChoices,
  rotationDays,
  type Policy,
} from "./policies";
import { ErrorNotice } from "./parts";
import "./admin.css";

/** The workspace policies; each change is sent at once. */
export function AdminPolicies() {
  const [list, setList] = useState<Policy[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  // One policy saved at a time, the one of that type.
  const { running: busy, run } = useAction<number>({ toast: "salvar a política" });

  useEffect(() => {
    adminApi.policies<Policy>().then(
      (loaded) => setList(loaded),
      (failure: unknown) => {
        setError(errorMessage(failure));
        setList([]);
      },
    );
  }, []);

  const save = async (type: number, enabled: boolean, data?: unknown) => {
    await run(async () => {
      const saved = (await adminApi.savePolicy(type, enabled, data)) as Policy | null;
      setList((old) =>
        replacePolicy(old ?? [], saved && typeof saved === "object" && "Type" in saved ? saved : { Type: type, Enabled: enabled, Data: data }),
      );
      notify.success(enabled ? "Política ativada" : "Política desativada");
    }, type);
  };

  if (list === null) return <LoadingState label="Carregando políticas" />;
  return (
    <div className="ts-page ts-admin-page">
      <AdminPageHeader
        title="Políticas"
        description="Regras que valem para todos os membros do workspace. Cada mudança é aplicada na hora."
        actions={
          <Badge tone="primary">
            {onCount(list)} de {cataloguePolicies.length} ativas
          </Badge>
        }
      />
      <ErrorNotice error={error} />
      {policyCatalogue.map((group) => (
        <AdminSection key={group.group} title={group.group}>
          {group.policies.map((entry) => {
            const on = isOn(list, entry.type);
            const policy = policyOf(list, entry.type);
            return (
              <div key={entry.type} className="ts-admin-policy">
                <SettingRow
                  title={entry.label}
                  text={entry.description}
                  control={<Switch checked={on} label={entry.label} onChange={(next) => void save(entry.type, next)} />}
                />
                {on && entry.type === 2 && (
                  <div className="ts-admin-toolbar" role="group" aria-label="Trocar a cada">
                    <span className="ts-muted">Trocar a cada</span>
                    {rotationDayChoices.map((days) => (
                      <FilterChip key={days} active={rotationDays(policy) === days} onClick={() => busy !== 2 && void save(2, true, { days })}>
                        {days} dias
                      </FilterChip>
                    ))}
                  </div>
                )}
                {on && entry.type === 3 && (
                  <ItemTypeChoices policy={policy} busy={busy === 3} onPick={(types) => void save(3, true, { allowedTypes: types })} />
                )}
              </div>
            );
          })}
        </AdminSection>
      ))}
    </div>
  );
}

function ItemTypeChoices({ policy, busy, onPick }: { policy: Policy | undefined; busy: boolean; onPick: (types: number[]) => void }) {
  const current = allowedTypes(policy);
  return (
    <div className="ts-admin-toolbar" role="group" aria-label="Permitidos">
      <span className="ts-muted">Permitidos</span>
      {policyItemTypes.map(([type, label]) => {
        const active = current.includes(type);
        return (
          <button
            key={type}
            type="button"
            aria-pressed={active}
            className={active ? "ts-chip ts-chip-active" : "ts-chip"}
            disabled={busy || (active && current.length === 1)}
            onClick={() => onPick(nextAllowedTypes(current, type))}
          >
            {label}
          </button>
        );
      })}
    </div>
  );
}
