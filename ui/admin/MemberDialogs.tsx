import { useId, useState } from "react";
import { Button, Dialog, Icon, Notice } from "../kit";
import { assignableRoles, roleDescriptions, roleLabel } from "../stores/catalogue";
import { ConfirmDialog } from "./parts";
import { awaitingConfirmation, displayName, orgNames, type Member, type WorkspaceRole } from "./members";

export function roleHint(role: WorkspaceRole): string {
  return (Object.hasOwn(roleDescriptions, role.name) ? roleDescriptions[role.name] : role.description) || "Papel próprio do workspace";
}

export function ChangeRoleDialog({
  member,
  roles,
  busy,
  onClose,
  onPick,
}: {
  member: Member | null;
  roles: readonly WorkspaceRole[];
  busy: boolean;
  onClose: () => void;
  onPick: (role: WorkspaceRole) => void;
}) {
  const current = new Set((member?.roles ?? []).map((r) => r.id));
  return (
    <Dialog open={member !== null} onClose={onClose} title={member ? `Papel de ${displayName(member)}` : ""}>
      <div className="ts-admin-choices">
        {assignableRoles(roles).map((role) => (
          <button
            key={role.id}
            type="button"
            className="ts-admin-choice"
            aria-pressed={current.has(role.id)}
            disabled={busy}
            onClick={() => onPick(role)}
          >
            <span className="ts-admin-choice-title">
              {roleLabel(role.name)}
              {current.has(role.id) && <Icon name="check" aria-hidden="true" />}
            </span>
            <span className="ts-admin-choice-hint">{roleHint(role)}</span>
          </button>
        ))}
      </div>
    </Dialog>
  );
}

/** A tick box that starts cleared every time its dialog opens. */
function useFreshTick(open: boolean): [boolean, (v: boolean) => void] {
  const [ticked, setTicked] = useState(false);
  const [wasOpen, setWasOpen] = useState(open);
  if (wasOpen !== open) {
    setWasOpen(open);
    if (open) setTicked(false);
  }
  return [ticked, setTicked];
}

export function ConfirmMemberDialog({
  member,
  fingerprint,
  busy,
  onClose,
  onConfirm,
}: {
  member: Member | null;
  fingerprint: string;
  busy: boolean;
  onClose: () => void;
  onConfirm: () => void;
}) {
  const open = member !== null;
  const [checked, setChecked] = useFreshTick(open);
  const tickId = useId();
  const who = member ? displayName(member) : "";
  return (
    <Dialog
      open={open}
      onClose={onClose}
      title={`Confirmar ${who}`}
      footer={
        <>
          <Button type="button" variant="outline" onClick={onClose}>
            Cancelar
          </Button>
          <Button type="button" disabled={!checked} loading={busy} onClick={onConfirm}>
            Confirmar acesso
          </Button>
        </>
      }
    >
      <p className="ts-dialog-text">
        Confirmar envia a chave de {member ? orgNames(awaitingConfirmation(member)) : ""} cifrada para <strong>{who}</strong>. Antes, confira que a
        chave é mesmo dessa pessoa: peça que ela abra <strong>Conta › Segurança</strong> no Tessary para Linux (ou{" "}
        <strong>Configurações › Perfil</strong> no cofre web) e leia a impressão digital dela por telefone ou pessoalmente.
      </p>
      <figure className="ts-admin-fingerprint">
        <figcaption>Impressão digital da chave de {who}</figcaption>
        <code aria-label="Impressão digital" className="ts-selectable">
          {fingerprint}
        </code>
      </figure>
      <Notice tone="warning">Se for diferente do que a pessoa vê, não confirme e avise o administrador do workspace.</Notice>
      <label className="ts-admin-check" htmlFor={tickId}>
        <input id={tickId} type="checkbox" checked={checked} onChange={(e) => setChecked(e.target.checked)} />
        Conferi com a pessoa: a impressão digital é a mesma
      </label>
    </Dialog>
  );
}

export function DeactivateMemberDialog({
  member,
  busy,
  onClose,
  onConfirm,
}: {
  member: Member | null;
  busy: boolean;
  onClose: () => void;
  onConfirm: () => void;
}) {
  return (
    <ConfirmDialog
      open={member !== null}
      title={member ? `Desativar ${displayName(member)}?` : ""}
      text="A pessoa deixa de entrar no workspace e as sessões abertas dela são encerradas agora. Dá para reativar depois."
      confirmLabel="Desativar"
      busy={busy}
      onClose={onClose}
      onConfirm={onConfirm}
    />
  );
}

export function RemoveMemberDialog({
  member,
  busy,
  onClose,
  onConfirm,
}: {
  member: Member | null;
  busy: boolean;
  onClose: () => void;
  onConfirm: (purge: boolean) => void;
}) {
  const open = member !== null;
  const [purge, setPurge] = useFreshTick(open);
  const tickId = useId();
  return (
    <ConfirmDialog
      open={open}
      title={member ? `Remover ${displayName(member)}?` : ""}
      text="A pessoa perde o acesso ao workspace e às organizações dele. Itens que ela criou nas organizações continuam lá."
      confirmLabel="Remover"
      busy={busy}
      onClose={onClose}
      onConfirm={() => onConfirm(purge)}
    >
      <label className="ts-admin-check" htmlFor={tickId}>
        <input id={tickId} type="checkbox" checked={purge} onChange={(e) => setPurge(e.target.checked)} />
        <span>
          Apagar também a conta da pessoa, se ela não participar de outros workspaces
          <small className="ts-admin-check-hint">Remove o cofre pessoal dela. Não dá para desfazer.</small>
        </span>
      </label>
    </ConfirmDialog>
  );
}
