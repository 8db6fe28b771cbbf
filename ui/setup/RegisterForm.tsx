import { useMemo, useRef, useState, type FormEvent } from "react";
import { api } from "../api/api";
import { errorMessage } from "../api/errors";
import { Button, Field, FormError, NewPasswordFields, TextInput, useAction, useRefusal } from "../kit";
import { firstRefusal, registerSchema, trimWhiteSpace } from "../validation";
import { slugify } from "./slug";

type Availability = { ok: boolean; message: string } | null;

/** Creates a Tessary account and its workspace; the e-mail must be confirmed before signing in. */
export function RegisterForm({ baseDomain, onRegistered }: { baseDomain: string; onRegistered: (email: string) => void }) {
  const [name, setName] = useState("");
  const [email, setEmail] = useState("");
  const [company, setCompany] = useState("");
  const [slug, setSlug] = useState("");
  const [password, setPassword] = useState("");
  const [confirm, setConfirm] = useState("");
  const [hint, setHint] = useState("");
  const [edited, setEdited] = useState(false);
  const [availability, setAvailability] = useState<Availability>(null);
  const { busy, error, setError, run } = useAction();
  const typed = useMemo(
    () => ({ name, email, company, slug, password, confirm, hint: hint === "" ? undefined : hint }),
    [name, email, company, slug, password, confirm, hint],
  );
  const { refusal, refuse, clear } = useRefusal(typed, (values) => firstRefusal(registerSchema, values));

  // Answers may come back out of order: only the latest check may speak.
  const lastCheck = useRef(0);

  const check = async (address: string) => {
    const mine = ++lastCheck.current;
    if (address.length < 3) {
      setAvailability({ ok: false, message: "Use pelo menos 3 caracteres" });
      return;
    }
    try {
      const answer = await api.checkSlug(address);
      if (mine !== lastCheck.current) return;
      setAvailability(
        answer.available
          ? { ok: true, message: `${address}.${baseDomain} está disponível` }
          : { ok: false, message: answer.reason || "Indisponível" },
      );
    } catch (failure) {
      if (mine === lastCheck.current) setAvailability({ ok: false, message: errorMessage(failure) });
    }
  };

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setError(null);
    clear();
    const refused = firstRefusal(registerSchema, typed);
    if (refused) {
      refuse(refused);
      return;
    }
    await run(async () => {
      await api.register({ email, name, password, hint: hint.trim() === "" ? undefined : hint, company, slug });
      onRegistered(trimWhiteSpace(email).toLowerCase());
    });
  };

  const slugError = availability && !availability.ok ? availability.message : undefined;
  const slugHint = availability?.ok ? availability.message : `seu-nome.${baseDomain}`;

  return (
    <form className="ts-form" onSubmit={submit} autoComplete="off" noValidate>
      <div className="ts-grid-2">
        <Field label="Seu nome">
          {(id, aria) => <TextInput id={id} {...aria} required value={name} onChange={(e) => setName(e.target.value)} />}
        </Field>
        <Field label="E-mail">
          {(id, aria) => <TextInput id={id} {...aria} type="email" required value={email} onChange={(e) => setEmail(e.target.value)} />}
        </Field>
      </div>
      <div className="ts-grid-2">
        <Field label="Empresa">
          {(id, aria) => (
            <TextInput
              id={id}
              {...aria}
              required
              value={company}
              onChange={(e) => {
                setCompany(e.target.value);
                if (!edited) setSlug(slugify(e.target.value));
              }}
              onBlur={() => {
                if (!edited && slug !== "") void check(slug);
              }}
            />
          )}
        </Field>
        <Field label="Endereço do workspace" hint={slugHint} error={slugError}>
          {(id, aria) => (
            <TextInput
              id={id}
              {...aria}
              required
              className="ts-mono"
              value={slug}
              onChange={(e) => {
                setEdited(true);
                setSlug(slugify(e.target.value));
                setAvailability(null);
              }}
              onBlur={() => {
                if (slug !== "") void check(slug);
              }}
            />
          )}
        </Field>
      </div>
      <NewPasswordFields
        label="Senha mestra"
        hint="Mínimo de 12 caracteres. A Tessary não consegue recuperá-la."
        confirmLabel="Confirme a senha mestra"
        password={password}
        confirm={confirm}
        onPasswordChange={setPassword}
        onConfirmChange={setConfirm}
      />
      <Field label="Dica da senha (opcional)" hint="Não escreva a senha nem parte dela.">
        {(id, aria) => <TextInput id={id} {...aria} value={hint} onChange={(e) => setHint(e.target.value)} />}
      </Field>
      <FormError error={refusal ?? error} />
      <Button type="submit" loading={busy} disabled={!!availability && !availability.ok}>
        Criar conta
      </Button>
    </form>
  );
}
