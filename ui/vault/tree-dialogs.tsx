// The folder tree's dialogs: deleting a folder, deleting an organization or a
// collection, accepting an organization's changed key, and a collection's
// access. Each runs its own command and reloads the listing; a failure is a
// toast and leaves the dialog open.
import { useState } from "react";
import { api } from "../api/api";
import { Button, Dialog, TextInput, notify, useAction } from "../kit";
import { statusStore } from "../stores/status";
import { vaultStore } from "../stores/vault";
import { CollectionAccessDialog } from "./CollectionAccessDialog";

export type NamedTarget = { id: string; name: string };
export type OrgOrCollection = NamedTarget & { kind: "org" | "collection" };
export type KeyReview = { orgId: string; name: string };
export type AccessTarget = { orgId: string; collectionId: string; name: string };

const reload = () => vaultStore.getState().load();

export function DeleteFolderDialog({ folder, onClose }: { folder: NamedTarget | null; onClose(): void }) {
  const { busy, run } = useAction({ toast: "excluir a pasta" });
  const confirm = (target: NamedTarget) =>
    run(async () => {
      await api.deleteFolder(target.id);
      const current = vaultStore.getState().tree;
      if ((current.type === "folder" || current.type === "collection-folder") && current.folderId === target.id) {
        vaultStore.getState().setTree({ type: "no-folder" });
      }
      onClose();
      notify.success("Pasta excluída");
      void reload();
    });
  return (
    <Dialog
      open={folder !== null}
      onClose={onClose}
      title={`Excluir a pasta “${folder?.name ?? ""}”?`}
      footer={
        <>
          <Button variant="outline" onClick={onClose}>
            Cancelar
          </Button>
          <Button variant="danger" loading={busy} onClick={() => folder && void confirm(folder)}>
            Excluir
          </Button>
        </>
      }
    >
      <p>Os itens da pasta ficam sem pasta e as subpastas sobem um nível. Nenhum item é apagado.</p>
    </Dialog>
  );
}

/** Deletes an organization (after its name is typed) or a collection. */
export function DeleteOrgOrCollectionDialog({ target, onClose }: { target: OrgOrCollection | null; onClose(): void }) {
  const { busy, run } = useAction({ toast: target?.kind === "org" ? "excluir a organização" : "excluir a coleção" });
  const [typed, setTyped] = useState("");
  const close = () => {
    setTyped("");
    onClose();
  };
  const ready = target?.kind !== "org" || typed.trim() === target.name;
  const confirm = (doomed: OrgOrCollection) =>
    run(async () => {
      const current = vaultStore.getState().tree;
      const setTree = vaultStore.getState().setTree;
      if (doomed.kind === "org") {
        await api.deleteOrganization(doomed.id);
        if ("orgId" in current && current.orgId === doomed.id) setTree({ type: "no-folder" });
        notify.success("Organização excluída");
      } else {
        await api.deleteCollection(doomed.id);
        if ((current.type === "collection" || current.type === "collection-folder") && current.collectionId === doomed.id) {
          setTree({ type: "org", orgId: current.orgId });
        }
        notify.success("Coleção excluída — os itens continuam na organização");
      }
      close();
      void reload();
    });
  return (
    <Dialog
      open={target !== null}
      onClose={close}
      title={target?.kind === "org" ? `Excluir a organização “${target.name}”?` : `Excluir a coleção “${target?.name ?? ""}”?`}
      footer={
        <>
          <Button variant="outline" onClick={close}>
            Cancelar
          </Button>
          <Button variant="danger" loading={busy} disabled={!ready} onClick={() => target && void confirm(target)}>
            Excluir
          </Button>
        </>
      }
    >
      {target?.kind === "org" ? (
        <>
          <p>
            Apaga a organização com <strong>todas as coleções e itens</strong> dela, para todos os membros, no cofre web e nos outros dispositivos.
            Não dá para desfazer.
          </p>
          <label className="ts-field">
            <span className="ts-field-label">Digite o nome da organização para confirmar</span>
            <TextInput autoFocus placeholder={target.name} value={typed} onChange={(event) => setTyped(event.target.value)} />
          </label>
        </>
      ) : (
        <p>A coleção some para todos os membros. Os itens continuam na organização (em “Todos”); as pastas da coleção são removidas.</p>
      )}
    </Dialog>
  );
}

export function OrganizationKeyDialog({ review, onClose }: { review: KeyReview | null; onClose(): void }) {
  const { busy, run } = useAction({ toast: "confirmar a chave da organização" });
  const accept = (target: KeyReview) =>
    run(async () => {
      await api.acceptOrganizationKey(target.orgId);
      notify.success("Chave nova da organização aceita");
      onClose();
      void reload();
    });
  return (
    <Dialog
      open={review !== null}
      onClose={onClose}
      title={`Chave da organização “${review?.name ?? ""}” alterada`}
      footer={
        <>
          <Button variant="outline" onClick={onClose}>
            Agora não
          </Button>
          <Button variant="danger" loading={busy} onClick={() => review && void accept(review)}>
            Confirmei — usar a nova chave
          </Button>
        </>
      }
    >
      <p>
        O servidor passou a entregar uma chave diferente da que este computador conhecia para esta organização. Pode ser legítimo (a organização foi
        recriada ou o seu acesso foi refeito), mas também pode ser alguém tentando ler o que você guardar nela.
      </p>
      <p>
        Até você confirmar, os itens que já existem continuam abrindo com a chave antiga e <strong>nada novo é cifrado</strong> para esta organização
        (criar ou editar itens nela fica bloqueado).
      </p>
      <p>
        <strong>Confirme com o Owner ou Admin da organização</strong> (por telefone ou pessoalmente) que o acesso foi refeito antes de aceitar.
      </p>
    </Dialog>
  );
}

/** A collection's access; once saved, a sync brings the change to this computer's listing. */
export function CollectionAccess({ target, onClose }: { target: AccessTarget | null; onClose(): void }) {
  if (!target) return null;
  const saved = async () => {
    onClose();
    // The access is saved; a refused sync leaves the change to the next one.
    const sync = await statusStore.getState().syncNow(() => undefined);
    // A sync that ends ok reloads the listing through its status event.
    if (sync?.state !== "ok") void reload();
  };
  return (
    <CollectionAccessDialog
      orgId={target.orgId}
      collectionId={target.collectionId}
      collectionName={target.name}
      onClose={onClose}
      onSaved={() => void saved()}
    />
  );
}
