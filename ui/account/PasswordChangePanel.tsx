import { useState, type FormEvent } from "react";
import { api } from "../api/api";
import { Button, Card, Field, NewPasswordFields, Notice, PasswordField, TextInput, notify, useAction, useRefusal, FormError } from "../kit";
import { statusStore } from "../stores/status";
import { checkPasswordHint, scalarLength } from "../validation";
import { SectionHeader } from "./parts";

export interface PasswordChangeForm {
  current: string;
  next: string;
  confirm: string;
  hint: string;
}

const emptyForm: PasswordChangeForm = { current: "", next: "", confirm: "", hint: "" };

/** The first rule the form breaks, in the order the user meets them, or null. */
export function passwordChangeError(form: PasswordChangeForm): string | null {
  if (form.current === "") return "Digite a senha mestra atual";
  if (scalarLength(form.next) < 12) return "A nova senha precisa de pelo menos 12 caracteres";
  if (form.confirm !== form.next) return "As senhas não conferem";
  if (form.next === form.current) return "A nova senha precisa ser diferente da atual";
  return checkPasswordHint(form.hint, form.next);
}

export function PasswordChangePanel({ synced }: { synced: boolean }) {
  const [form, setForm] = useState<PasswordChangeForm>(emptyForm);
  const { busy, error, setError, run } = useAction();
  const { refusal: ruleBroken, refuse, clear } = useRefusal(form, passwordChangeError);
  const set = (key: keyof PasswordChangeForm) => (value: string) => setForm((f) => ({ ...f, [key]: value }));

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    clear();
    const refusal = passwordChangeError(form);
    if (refusal) {
      setError(null);
      refuse(refusal);
      return;
    }
    await run(async () => {
      const hint = form.hint.trim();
      const result = await api.accountPasswordChange(form.current, form.next, hint === "" ? null : hint);
      setForm(emptyForm);
      if (result?.message) notify.warning(result.message);
      else notify.success(synced ? "Senha mestra trocada. Os outros dispositivos vão pedir a nova senha." : "Senha mestra trocada");
      void statusStore.getState().refresh();
    });
  };

  return (
    <Card>
      <SectionHeader title="Senha mestra" text="É a única senha que abre o seu cofre. O Tessary não guarda nem consegue recuperá-la." />
      <form className="ts-form ts-account-card-body" autoComplete="off" noValidate onSubmit={submit}>
        {synced && (
          <Notice tone="warning">
            Trocar a senha mestra encerra a sessão em todos os dispositivos. Este computador entra de novo com a nova senha.
          </Notice>
        )}
        <PasswordField label="Senha mestra atual" value={form.current} onValueChange={set("current")} />
        <NewPasswordFields
          label="Nova senha mestra"
          hint="Mínimo de 12 caracteres."
          confirmLabel="Confirmar nova senha"
          password={form.next}
          confirm={form.confirm}
          onPasswordChange={set("next")}
          onConfirmChange={set("confirm")}
        />
        <Field label="Dica de senha (opcional)" hint="Não escreva a senha nem parte dela.">
          {(id, aria) => (
            <TextInput
              id={id}
              {...aria}
              value={form.hint}
              maxLength={50}
              placeholder="Uma dica para lembrar"
              onChange={(e) => set("hint")(e.target.value)}
            />
          )}
        </Field>
        <FormError error={ruleBroken ?? error} />
        <div className="ts-form-actions">
          <Button type="submit" loading={busy}>
            Trocar a senha mestra
          </Button>
        </div>
      </form>
    </Card>
  );
}
