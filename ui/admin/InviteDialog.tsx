import { useEffect, useId, useRef, useState } from "react";
import { adminApi, checkInvitation, errorMessage } from "../api";
import { Button, Dialog, Field, TextArea, notify, useAction } from "../kit";
import { assignableRoles, roleLabel } from "../stores/catalogue";
import { manageableOrganizations, preselectedRole, sendInvitations, type Organization, type WorkspaceRole } from "./members";
import { roleHint } from "./MemberDialogs";
import { ErrorNotice } from "./parts";

/** The invitation panel; its fields outlive closing, so a half-typed list is not lost. */
export function InviteDialog({
  open,
  roles,
  orgs,
  onClose,
  onDone,
}: {
  open: boolean;
  roles: readonly WorkspaceRole[];
  orgs: readonly Organization[];
  onClose: () => void;
  onDone: () => void;
}) {
  const [emails, setEmails] = useState("");
  const [chosenRole, setChosenRole] = useState<string | null>(null);
  const [ticked, setTicked] = useState<string[]>([]);
  const { busy: sending, error, setError, run } = useAction();
  const textRef = useRef<HTMLTextAreaElement>(null);
  const groupId = useId();
  const offered = assignableRoles(roles);
  const roleId = chosenRole ?? preselectedRole(offered);
  const choosable = manageableOrganizations(orgs);

  useEffect(() => {
    if (open) textRef.current?.focus();
  }, [open]);

  const submit = async () => {
    setError(null);
    const checked = checkInvitation({ emails, roleId });
    if (!checked.ok) return setError(checked.message);
    const organizationAccess = ticked.map((orgId) => ({ orgId, type: 2 as const, accessAll: false as const }));
    await run(async () => {
      const outcome = await sendInvitations(
        checked.value.emails,
        (email) => adminApi.invite({ email, roleId, ...(organizationAccess.length > 0 ? { organizationAccess } : {}) }),
        errorMessage,
      );
      if (outcome.failed.length > 0) {
        // Only the refused addresses stay, so a second press never invites twice.
        setEmails(outcome.failed.map((f) => f.email).join(", "));
        setError(outcome.failed.map((f) => `${f.email}: ${f.message}`).join("\n"));
        if (outcome.sent.length > 0) notify.warning("Parte dos convites foi enviada");
        return;
      }
      notify.success(outcome.sent.length > 1 ? "Convites enviados" : "Convite enviado");
      setEmails("");
      setTicked([]);
      onClose();
      onDone();
    });
  };

  return (
    <Dialog
      open={open}
      onClose={onClose}
      title="Convidar membro"
      footer={
        <>
          <Button type="button" variant="outline" onClick={onClose}>
            Cancelar
          </Button>
          <Button type="submit" form={`${groupId}-form`} loading={sending}>
            Enviar convite
          </Button>
        </>
      }
    >
      <form
        noValidate
        id={`${groupId}-form`}
        aria-label="Convidar membro"
        autoComplete="off"
        className="ts-admin-form"
        onSubmit={(e) => {
          e.preventDefault();
          if (!sending) void submit();
        }}
      >
        <Field label="E-mails" hint="Separe vários e-mails com vírgula.">
          {(id, aria) => (
            <TextArea
              id={id}
              {...aria}
              ref={textRef}
              rows={2}
              placeholder="nome@suaempresa.com.br"
              value={emails}
              onChange={(e) => setEmails(e.target.value)}
            />
          )}
        </Field>
        <fieldset className="ts-admin-fieldset" role="radiogroup" aria-labelledby={`${groupId}-role`}>
          <legend id={`${groupId}-role`}>Papel</legend>
          {offered.map((role) => (
            <label key={role.id} className="ts-admin-radio">
              <input type="radio" name={`${groupId}-role`} checked={roleId === role.id} onChange={() => setChosenRole(role.id)} />
              <span>
                <span className="ts-admin-choice-title">{roleLabel(role.name)}</span>
                <span className="ts-admin-choice-hint">{roleHint(role)}</span>
              </span>
            </label>
          ))}
        </fieldset>
        {choosable.length > 0 && (
          <fieldset className="ts-admin-fieldset">
            <legend>Organizações</legend>
            {choosable.map((org) => (
              <label key={org.Id} className="ts-admin-check">
                <input
                  type="checkbox"
                  checked={ticked.includes(org.Id)}
                  onChange={(e) => setTicked((old) => (e.target.checked ? [...old, org.Id] : old.filter((id) => id !== org.Id)))}
                />
                {org.Name}
              </label>
            ))}
            <p className="ts-field-hint">Depois do primeiro acesso da pessoa, confirme o acesso dela na lista (Confirmar acesso).</p>
          </fieldset>
        )}
        <ErrorNotice error={error} />
      </form>
    </Dialog>
  );
}
