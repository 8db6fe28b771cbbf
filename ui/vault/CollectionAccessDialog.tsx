import { adminApi } from "../api/admin";
import { Button, Dialog, LoadingState, Notice, cx, notify, useAction, useLoad } from "../kit";
import { CheckboxButton } from "./tree-controls";
import { orgRoleLabel } from "./tree-search";

interface AccessRow {
  Id: string;
  Name?: string | null;
  Email?: string | null;
  Type: number;
  HasAccess: boolean;
  ReadOnly: boolean;
  HidePasswords: boolean;
  dirty: boolean;
}

type AccessKey = "HasAccess" | "ReadOnly" | "HidePasswords";
const accessColumns: [AccessKey, string][] = [
  ["HasAccess", "Acesso"],
  ["ReadOnly", "Somente leitura"],
  ["HidePasswords", "Ocultar senhas"],
];

const guidPattern = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/iu;
const displayName = (row: AccessRow) => row.Name || row.Email || "Membro";

export function CollectionAccessDialog(props: { orgId: string; collectionId: string; collectionName: string; onClose(): void; onSaved(): void }) {
  const { orgId, collectionId } = props;
  const access = useLoad(
    async () => ((await adminApi.collectionAccess<Omit<AccessRow, "dirty">>(orgId, collectionId)) ?? []).map((row) => ({ ...row, dirty: false })),
    `${orgId}/${collectionId}`,
  );
  const { data: rows, error } = access;
  const { busy: saving, run } = useAction({ toast: "salvar os acessos" });

  const flip = (index: number, key: AccessKey) =>
    access.update((current) => current.map((row, i) => (i === index ? { ...row, [key]: !row[key], dirty: true } : row)));

  async function save() {
    if (!rows) return;
    await run(async () => {
      const userAccess = rows.map((row) => ({
        orgUserId: row.Id,
        hasAccess: row.HasAccess,
        readOnly: row.ReadOnly,
        hidePasswords: row.HidePasswords,
      }));
      const complete = userAccess.every(
        (u) =>
          typeof u.orgUserId === "string" &&
          guidPattern.test(u.orgUserId) &&
          [u.hasAccess, u.readOnly, u.hidePasswords].every((v) => typeof v === "boolean"),
      );
      if (!complete) throw new Error("A lista de membros veio incompleta do servidor: feche e abra de novo");
      await adminApi.saveCollectionAccess(orgId, collectionId, userAccess);
      notify.success("Acesso à coleção atualizado");
      props.onSaved();
    });
  }

  const close = () => {
    if (!saving) props.onClose();
  };
  let body;
  if (error)
    body = (
      <Notice tone="danger" role="alert">
        {error}
      </Notice>
    );
  else if (!rows) body = <LoadingState label="Carregando permissões" />;
  else if (rows.length === 0) body = <p>Nenhum membro na organização</p>;
  else
    body = (
      <table className="ts-access-table">
        <thead>
          <tr>
            <th>Membro</th>
            {accessColumns.map(([, label]) => (
              <th key={label}>{label}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.map((row, index) => (
            <tr key={row.Id} className={cx(row.dirty && "ts-access-dirty")}>
              <td>
                <div>{displayName(row)}</div>
                {row.Name && row.Email && <div className="ts-muted ts-text-xs">{row.Email}</div>}
                <div className="ts-muted ts-text-xs">{orgRoleLabel(row.Type)}</div>
              </td>
              {accessColumns.map(([key, label]) => {
                const locked = key === "HasAccess" ? row.Type === 0 : !row.HasAccess;
                return (
                  <td key={key}>
                    <CheckboxButton
                      checked={row[key]}
                      label={`${label} — ${displayName(row)}`}
                      disabled={locked || saving}
                      onToggle={() => flip(index, key)}
                    />
                  </td>
                );
              })}
            </tr>
          ))}
        </tbody>
      </table>
    );

  return (
    <Dialog
      open
      size="lg"
      onClose={close}
      title={`Gerenciar acesso à coleção “${props.collectionName}”`}
      footer={
        rows && !error ? (
          <>
            <Button variant="outline" disabled={saving} onClick={close}>
              Cancelar
            </Button>
            <Button loading={saving} onClick={() => void save()}>
              Salvar
            </Button>
          </>
        ) : undefined
      }
    >
      {body}
    </Dialog>
  );
}
