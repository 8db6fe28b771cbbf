import { useState } from "react";
import { adminApi, type OrgAccessEntry } from "../api";
import { Button, Dialog, LoadingState, notify, useAction, useLoad, notifyFailure } from "../kit";
import { displayName, type Member } from "./members";
import { ErrorNotice } from "./parts";

export interface OrgAccessRow {
  orgId: string;
  orgName: string;
  isMember: boolean;
  accessAll: boolean;
  collections: { id: string; name: string; selected: boolean }[];
}

/** What the save sends for each row: collections only for a member without every collection. */
export function orgAccessBody(rows: readonly OrgAccessRow[]): OrgAccessEntry[] {
  return rows.map((r) => ({
    orgId: r.orgId,
    isMember: r.isMember,
    accessAll: r.accessAll,
    collectionIds: r.isMember && !r.accessAll ? r.collections.filter((c) => c.selected).map((c) => c.id) : [],
  }));
}

/** Membership ticked either way starts over: no collection-wide access, no collection. */
export function setMembership(row: OrgAccessRow, isMember: boolean): OrgAccessRow {
  return { ...row, isMember, accessAll: false, collections: row.collections.map((c) => ({ ...c, selected: false })) };
}

/** The member's access as read, and the copy the panel edits. */
async function loadAccess(userId: string) {
  const list = await adminApi.orgAccess<OrgAccessRow>(userId);
  return { loaded: list, rows: list };
}

export function OrgAccessPanel({ member, onClose, onSaved }: { member: Member | null; onClose: () => void; onSaved: () => void }) {
  const userId = member?.userId;
  // A list that cannot be read is told in a toast and closes the panel.
  const access = useLoad(() => loadAccess(userId ?? ""), userId ?? null, {
    onError: (message) => {
      notifyFailure("carregar os acessos", message);
      onClose();
    },
  });
  const loaded = access.data?.loaded ?? null;
  const rows = access.data?.rows ?? [];
  const { busy: saving, error, setError, run } = useAction();
  // Another member (or none) starts without the last save's failure.
  const [errorFor, setErrorFor] = useState(userId);
  if (errorFor !== userId) {
    setErrorFor(userId);
    setError(null);
  }

  const update = (orgId: string, change: (row: OrgAccessRow) => OrgAccessRow) =>
    access.update((old) => ({ ...old, rows: old.rows.map((r) => (r.orgId === orgId ? change(r) : r)) }));

  const save = async () => {
    if (!userId || !loaded) return;
    await run(async () => {
      await adminApi.saveOrgAccess(userId, orgAccessBody(rows));
      const before = new Set(loaded.filter((r) => r.isMember).map((r) => r.orgId));
      const added = rows.filter((r) => r.isMember && !before.has(r.orgId)).map((r) => r.orgName);
      if (added.length > 0) {
        notify.success(`Acesso atualizado. Aguardando confirmação em ${added.join(", ")}: confirme pela lista de membros (Confirmar acesso).`);
      } else {
        notify.success("Acesso atualizado");
      }
      onClose();
      onSaved();
    });
  };

  const close = () => {
    if (!saving) onClose();
  };
  const who = member ? displayName(member) : "";
  return (
    <Dialog
      open={member !== null}
      onClose={close}
      title={`Acesso a organizações de ${who}`}
      footer={
        loaded && (
          <>
            <Button type="button" variant="outline" disabled={saving} onClick={close}>
              Cancelar
            </Button>
            <Button type="button" disabled={saving} onClick={() => void save()}>
              {saving ? "Salvando..." : "Salvar acesso"}
            </Button>
          </>
        )
      }
    >
      {loaded === null ? (
        <LoadingState label="Carregando acesso" />
      ) : rows.length === 0 ? (
        <p className="ts-muted">Nenhuma organização neste workspace.</p>
      ) : (
        <ul className="ts-admin-access">
          {rows.map((row) => (
            <li key={row.orgId}>
              <label className="ts-admin-check">
                <input type="checkbox" checked={row.isMember} onChange={(e) => update(row.orgId, (r) => setMembership(r, e.target.checked))} />
                {row.orgName}
              </label>
              {row.isMember && (
                <div className="ts-admin-access-inner">
                  <label className="ts-admin-check">
                    <input
                      type="checkbox"
                      checked={row.accessAll}
                      onChange={(e) => update(row.orgId, (r) => ({ ...r, accessAll: e.target.checked }))}
                    />
                    Acesso a todas as coleções
                  </label>
                  {!row.accessAll &&
                    row.collections.map((c) => (
                      <label key={c.id} className="ts-admin-check">
                        <input
                          type="checkbox"
                          checked={c.selected}
                          onChange={(e) =>
                            update(row.orgId, (r) => ({
                              ...r,
                              collections: r.collections.map((x) => (x.id === c.id ? { ...x, selected: e.target.checked } : x)),
                            }))
                          }
                        />
                        {c.name}
                      </label>
                    ))}
                </div>
              )}
            </li>
          ))}
        </ul>
      )}
      <ErrorNotice error={error} />
    </Dialog>
  );
}
