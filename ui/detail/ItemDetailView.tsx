import { CopyPlus, Star } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { api } from "../api/api";
import type { ItemDetail } from "../api/types";
import {
  Badge,
  Button,
  Dialog,
  Icon,
  LoadingState,
  formatDate,
  formatDateTime,
  notify,
  notifyFailure,
  unbroken,
  useLoad,
  type ToastAction,
} from "../kit";
import { useVaultStore, vaultStore } from "../stores/vault";
import { itemTypeLabels } from "../shared/item-filters";
import { hostOfUri, ItemIcon } from "../vault/ItemIcon";
import { syncStateLabels } from "../vault/list-view";
import { cardDetailOrder, cardFields } from "./card";
import { identityCopyKeys, identityFieldLabels, identityFieldOrder } from "./identity";
import { customFieldRow, deleteDialogText, expiryText, listOf, partOf, textOf } from "./item-text";
import { DetailFieldRow, DetailSection, PasswordStrengthLine } from "./parts";
import { AttachmentsPanel } from "../attachments";
import { TotpBadge } from "./TotpBadge";
import "./detail.css";

/**
 * Runs one item action: the command (and its selection change), the toast
 * (with a button that takes the action back, when there is one), then the
 * listing reload.
 */
async function runAction<T>(
  command: () => Promise<T>,
  done: (answer: T) => void,
  success: string,
  action: string,
  undo?: ToastAction,
): Promise<boolean> {
  try {
    done(await command());
  } catch (failure) {
    notifyFailure(action, failure);
    return false;
  }
  if (undo) notify.undoable(success, undo);
  else notify.success(success);
  await vaultStore.getState().load();
  return true;
}

/** "Desfazer" in the toast of an item moved to the trash: the item comes back, shown again. */
function undoTrash(id: string): ToastAction {
  return {
    label: "Desfazer",
    run: () =>
      void runAction(
        () => api.restore(id),
        () => vaultStore.getState().select(id),
        "Item restaurado",
        "restaurar o item",
      ),
  };
}

// The copy made by "Duplicar", whose pane takes the focus back on its own
// "Duplicar": the pressed button leaves with the original's pane.
let focusDuplicateOf: string | null = null;

function DetailHeader({ item, onDelete }: { item: ItemDetail; onDelete: () => void }) {
  const duplicateButton = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (focusDuplicateOf !== item.id) return;
    focusDuplicateOf = null;
    duplicateButton.current?.focus();
  }, [item.id]);
  const folders = useVaultStore((s) => s.folders);
  const organizations = useVaultStore((s) => s.organizations);
  const collections = useVaultStore((s) => s.collections);
  const { data } = item;
  const login = partOf(data, "Login");
  const host = hostOfUri(textOf(listOf(login, "Uris")[0], "Uri"));

  const organization = item.organizationId ? organizations.find((org) => org.id === item.organizationId) : undefined;
  const collection = item.organizationId ? collections.find((c) => c.id === item.collectionIds[0]) : undefined;
  const folder = item.folderId ? folders.find((f) => f.id === item.folderId) : undefined;
  const subtitle = [
    itemTypeLabels[data.Type],
    item.organizationId ? (collection?.name ?? organization?.name) : undefined,
    folder?.name,
    `atualizado em ${unbroken(formatDate(item.revisionDate))}`,
  ]
    .filter((part): part is string => !!part)
    .join(" · ");
  const stateLabel = syncStateLabels[item.syncState];
  const inTrash = !!item.deletedDate;
  const inConflict = item.syncState === "conflict";
  const select = vaultStore.getState().select;

  return (
    <header className="ts-detail-header">
      <ItemIcon type={data.Type} name={data.Name} host={host} size="lg" />
      <div className="ts-detail-heading">
        <h2 className="ts-detail-name selectable">{data.Name}</h2>
        <p className="ts-detail-subtitle">{subtitle}</p>
        <div className="ts-detail-badges">
          {data.Favorite === true && (
            <Badge tone="warning">
              <Star size={12} aria-hidden focusable={false} /> Favorito
            </Badge>
          )}
          {stateLabel && <Badge tone={inConflict ? "danger" : "muted"}>{stateLabel}</Badge>}
          {item.organizationId && <Badge tone="primary">{organization?.name ?? "Organização"}</Badge>}
          {!item.canEdit && <Badge tone="muted">Somente leitura</Badge>}
        </div>
      </div>
      {item.canEdit && (
        <div className="ts-detail-actions">
          {inTrash ? (
            <>
              <Button
                variant="outline"
                size="sm"
                onClick={() =>
                  void runAction(
                    () => api.restore(item.id),
                    () => undefined,
                    "Item restaurado",
                    "restaurar o item",
                  )
                }
              >
                <Icon name="rotate-ccw" /> Restaurar
              </Button>
              <Button variant="danger" size="sm" onClick={onDelete}>
                Excluir de vez
              </Button>
            </>
          ) : (
            <>
              <Button variant="outline" size="sm" disabled={inConflict} onClick={() => vaultStore.getState().edit(item.id)}>
                <Icon name="pencil" /> Editar
              </Button>
              <Button
                variant="ghost"
                size="icon"
                ref={duplicateButton}
                aria-label="Duplicar"
                title="Duplicar"
                disabled={inConflict}
                onClick={() =>
                  void runAction(
                    () => api.duplicate(item.id),
                    (copy) => {
                      focusDuplicateOf = copy.id;
                      select(copy.id);
                    },
                    "Item duplicado",
                    "duplicar o item",
                  )
                }
              >
                <CopyPlus size={16} aria-hidden focusable={false} />
              </Button>
              <Button
                variant="ghost"
                size="icon"
                aria-label="Mover para a lixeira"
                title="Mover para a lixeira"
                onClick={() =>
                  void runAction(
                    () => api.trash(item.id),
                    () => select(null),
                    "Movido para a lixeira",
                    "mover para a lixeira",
                    undoTrash(item.id),
                  )
                }
              >
                <Icon name="trash" />
              </Button>
            </>
          )}
        </div>
      )}
    </header>
  );
}

function DetailSections({ item }: { item: ItemDetail }) {
  const { id, data } = item;
  const login = partOf(data, "Login");
  const authenticator = partOf(data, "Authenticator");
  const card = partOf(data, "Card");
  const identity = partOf(data, "Identity");
  const notes = typeof data.Notes === "string" ? data.Notes : "";
  const fields = listOf(data, "Fields");
  const history = listOf(data, "PasswordHistory");
  const password = textOf(login, "Password");
  const uris = listOf(login, "Uris");
  // A login part with nothing filled draws no card: it would stand empty.
  const loginShown = [textOf(login, "Username"), password, textOf(login, "Totp"), ...uris.map((uri) => textOf(uri, "Uri"))].some(
    (text) => text !== "",
  );

  return (
    <>
      {loginShown && (
        <DetailSection>
          <DetailFieldRow label="Usuário" value={textOf(login, "Username")} copyKey="username" itemId={id} />
          <DetailFieldRow
            label="Senha"
            value={password}
            secret
            copyKey="password"
            itemId={id}
            footer={<PasswordStrengthLine password={password} />}
          />
          {textOf(login, "Totp") !== "" && <TotpBadge itemId={id} />}
          {uris.map((uri, i) => (
            <DetailFieldRow
              key={i}
              label={i === 0 ? "Site" : `Site ${i + 1}`}
              value={textOf(uri, "Uri")}
              copyKey={i === 0 ? "uri" : undefined}
              itemId={id}
            />
          ))}
        </DetailSection>
      )}
      {authenticator && (
        <DetailSection title="Autenticador">
          <TotpBadge itemId={id} />
          <DetailFieldRow label="Serviço" value={textOf(authenticator, "Issuer")} itemId={id} />
          <DetailFieldRow label="Conta" value={textOf(authenticator, "AccountName")} itemId={id} />
        </DetailSection>
      )}
      {card && (
        <DetailSection title="Cartão">
          {cardDetailOrder.map((key) =>
            key === "expiry" ? (
              <DetailFieldRow key={key} label="Validade" value={expiryText(card)} itemId={id} />
            ) : (
              <DetailFieldRow
                key={key}
                label={cardFields[key].label}
                value={textOf(card, key)}
                secret={cardFields[key].secret}
                copyKey={cardFields[key].copyKey}
                itemId={id}
              />
            ),
          )}
        </DetailSection>
      )}
      {identity && (
        <DetailSection title="Identidade">
          {identityFieldOrder.map((key) => (
            <DetailFieldRow key={key} label={identityFieldLabels[key]} value={textOf(identity, key)} copyKey={identityCopyKeys[key]} itemId={id} />
          ))}
        </DetailSection>
      )}
      {notes !== "" && (
        // The row's label names the notes; a section title over it would say it twice.
        <DetailSection>
          <DetailFieldRow label="Notas" value={notes} copyKey="notes" itemId={id} />
        </DetailSection>
      )}
      {fields.length > 0 && (
        <DetailSection title="Campos personalizados">
          {fields.map((field, i) => {
            const row = customFieldRow(field, i);
            return <DetailFieldRow key={i} label={row.label} value={row.value} secret={row.secret} copyKey={`field:${i}`} itemId={id} />;
          })}
        </DetailSection>
      )}
      {history.length > 0 && (
        <DetailSection title="Histórico de senhas">
          {history.map((entry, i) => (
            <DetailFieldRow
              key={i}
              label={`Usada até ${formatDateTime(textOf(entry, "LastUsedDate"))}`}
              value={textOf(entry, "Password")}
              secret
              copyKey={`history:${i}`}
              itemId={id}
            />
          ))}
        </DetailSection>
      )}
      <AttachmentsPanel itemId={id} canWrite={item.canEdit} deleted={!!item.deletedDate} />
    </>
  );
}

/** The selected item in full, with its copy buttons and actions. The shell makes a new pane per id. */
export function ItemDetailView({ id }: { id: string }) {
  // An answer for a pane that is gone (or shows another id) is dropped.
  const { data: item, error } = useLoad(() => api.get(id), id);
  const [deleteOpen, setDeleteOpen] = useState(false);

  if (error !== null) {
    return (
      <div className="ts-detail">
        <p className="ts-detail-error" role="alert">
          {error}
        </p>
      </div>
    );
  }
  if (!item) {
    return (
      <div className="ts-detail">
        <LoadingState />
      </div>
    );
  }

  async function deleteForGood(target: ItemDetail) {
    try {
      await api.remove(target.id);
    } catch (failure) {
      notifyFailure("excluir o item", failure);
      return;
    }
    setDeleteOpen(false);
    vaultStore.getState().select(null);
    notify.success("Item excluído");
    await vaultStore.getState().load();
  }

  return (
    <div className="ts-detail">
      <DetailHeader item={item} onDelete={() => setDeleteOpen(true)} />
      <div className="ts-detail-body">
        <DetailSections item={item} />
        <p className="ts-detail-footer">{`Atualizado em ${formatDateTime(item.revisionDate)} · criado em ${formatDateTime(item.createdAt)}`}</p>
      </div>
      <Dialog
        open={deleteOpen}
        onClose={() => setDeleteOpen(false)}
        title="Excluir de vez?"
        footer={
          <>
            <Button variant="outline" onClick={() => setDeleteOpen(false)}>
              Cancelar
            </Button>
            <Button variant="danger" onClick={() => void deleteForGood(item)}>
              Excluir
            </Button>
          </>
        }
      >
        <p>{deleteDialogText(item.syncState)}</p>
      </Dialog>
    </div>
  );
}
