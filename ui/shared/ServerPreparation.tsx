import { useEffect, useRef, useState } from "react";
import type { PreparedServerUser } from "../api/types";
import { Button, Field, TextInput } from "../kit";
import { lanUserNameSchema, validateInput } from "../validation";
import { OneTimePasswordDialog } from "./OneTimePasswordDialog";
import "./choice-card.css";
import "./panel.css";

/**
 * What an administrator's connection to a PostgreSQL server offers, in the
 * setup wizard and in the storage settings alike: that connection is never
 * kept, so the server is prepared with it and a user of one's own is made.
 * `onPrepare` gets the checked name of that user. It comes as the answer to
 * a press that found an administrator, often below the fold: it is brought
 * into view and its field takes the focus, as a refusal would.
 */
export function ServerPreparePanel({ busy, onPrepare }: { busy: boolean; onPrepare: (name: string) => void }) {
  const [ownUser, setOwnUser] = useState("");
  const ownUserCheck = validateInput(lanUserNameSchema, { name: ownUser });
  const panel = useRef<HTMLDivElement>(null);
  useEffect(() => {
    panel.current?.scrollIntoView?.({ block: "nearest" });
    panel.current?.querySelector("input")?.focus({ preventScroll: true });
  }, []);
  return (
    <div ref={panel} className="ts-panel ts-prepare-panel">
      <h2 className="ts-choice-title">Você conectou como administrador do servidor</h2>
      <p className="ts-step-lead">
        Um usuário administrador (superusuário, BYPASSRLS ou CREATEROLE) enxerga ou pode dar acesso aos cofres de todos, por isso não fica salvo neste
        computador. O app prepara o servidor e cria um usuário só seu; a senha de administrador é usada agora e descartada. Depois, em Configurações ›
        Servidor da rede, crie os usuários das outras pessoas.
      </p>
      <Field label="Seu usuário no servidor" error={ownUser !== "" && !ownUserCheck.ok ? ownUserCheck.error : undefined}>
        {(id, aria) => (
          <TextInput id={id} {...aria} placeholder="ex.: maria_silva" value={ownUser} onChange={(e) => setOwnUser(e.target.value.toLowerCase())} />
        )}
      </Field>
      <Button type="button" loading={busy} disabled={!ownUserCheck.ok} onClick={() => ownUserCheck.ok && onPrepare(ownUserCheck.data.name)}>
        Preparar e usar meu usuário
      </Button>
    </div>
  );
}

/**
 * The new user's one-time password, shown once the server is prepared. `next`
 * says what happens with that user (the wizard has switched to it already;
 * the settings move the vault to it next).
 */
export function ServerPreparedDialog({ prepared, next, onLeave }: { prepared: PreparedServerUser | null; next: string; onLeave: () => void }) {
  return (
    <OneTimePasswordDialog
      shown={prepared}
      title="Servidor preparado"
      lead={`${next} Anote a senha para usar o mesmo cofre em outro computador; ela não será mostrada de novo.`}
      leaveLabel="Continuar"
      onLeave={onLeave}
    />
  );
}
