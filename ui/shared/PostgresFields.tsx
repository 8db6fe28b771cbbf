import { openFileDialog } from "../bridge/dialogs";
import { sslModeOptions, type PostgresForm } from "../api/postgres-url";
import { Button } from "../kit/Button";
import { Field } from "../kit/Field";
import { SelectInput, TextInput } from "../kit/inputs";
import { PasswordField } from "../kit/password-fields";

type TextKey = "host" | "port" | "database" | "user";

/**
 * The PostgreSQL connection form of the setup's storage step and of the
 * storage tab; every change hands back the whole form. The two ask for the
 * CA file apart: the wizard as a field of its own (any certificate file,
 * .cer included), the storage tab as one button beside the chosen file.
 */
export function PostgresFields({
  value,
  onChange,
  place = "wizard",
}: {
  value: PostgresForm;
  onChange: (form: PostgresForm) => void;
  place?: "wizard" | "settings";
}) {
  const edit = (change: Partial<PostgresForm>) => onChange({ ...value, ...change });
  const text = (label: string, key: TextKey, placeholder?: string) => (
    <Field label={label}>
      {(id, aria) => (
        <TextInput
          id={id}
          {...aria}
          placeholder={placeholder}
          value={value[key]}
          inputMode={key === "port" ? "numeric" : undefined}
          onChange={(e) => edit({ [key]: e.target.value })}
        />
      )}
    </Field>
  );
  const chooseCa = async () => {
    const extensions = place === "wizard" ? ["crt", "pem", "cer"] : ["crt", "pem"];
    const path = await openFileDialog({ title: "Escolher o certificado da CA", filters: [{ name: "Certificado", extensions }] }).catch(() => null);
    if (typeof path === "string" && path) edit({ ca: path });
  };

  return (
    <>
      <div className="ts-grid-2">
        {text("Servidor", "host", "192.168.0.10")}
        {text("Porta", "port")}
      </div>
      <div className="ts-grid-2">
        {text("Banco", "database")}
        {text("Usuário", "user")}
      </div>
      <PasswordField label="Senha" autoComplete="off" value={value.password} onValueChange={(password) => edit({ password })} />
      <Field label="Criptografia da conexão" hint="O app confere o certificado do servidor antes de enviar qualquer senha.">
        {(id, aria) => (
          <SelectInput id={id} {...aria} value={value.sslmode} onChange={(e) => edit({ sslmode: e.target.value })}>
            {sslModeOptions.map((o) => (
              <option key={o.value} value={o.value}>
                {o.label}
              </option>
            ))}
          </SelectInput>
        )}
      </Field>
      {place === "settings" && (value.sslmode === "verify-full" || value.sslmode === "verify-ca") && (
        <div className="ts-inline-field">
          <span className="ts-mono selectable">{value.ca}</span>
          <Button type="button" variant="outline" size="sm" onClick={() => void chooseCa()}>
            {value.ca ? "Trocar certificado" : "Certificado da CA"}
          </Button>
        </div>
      )}
      {place === "wizard" && value.sslmode !== "disable" && (
        <Field label="Certificado da autoridade (CA)" hint="Opcional. Necessário quando o servidor usa um certificado emitido pela própria empresa.">
          {(id, aria) => (
            <div className="ts-inline-field">
              <TextInput id={id} {...aria} readOnly value={value.ca} placeholder="Nenhum (usa as autoridades públicas)" />
              <Button type="button" variant="outline" onClick={() => void chooseCa()}>
                Escolher…
              </Button>
              {value.ca && (
                <Button type="button" variant="ghost" onClick={() => edit({ ca: "" })}>
                  Remover
                </Button>
              )}
            </div>
          )}
        </Field>
      )}
    </>
  );
}
