import { openFileDialog } from "../api";
import { sslModeOptions, type PostgresForm } from "../api/postgres-url";
import { Button, Field, PasswordField, SelectInput, TextInput } from "../kit";

/** The PostgreSQL connection form of the storage tab; every change hands back the whole form. */
export function PostgresFields({ value, onChange }: { value: PostgresForm; onChange: (form: PostgresForm) => void }) {
  const edit = (change: Partial<PostgresForm>) => onChange({ ...value, ...change });
  const text = (label: string, key: "host" | "port" | "database" | "user", placeholder?: string) => (
    <Field label={label}>
      {(id, aria) => (
        <TextInput id={id} {...aria} placeholder={placeholder} value={value[key]} inputMode={key === "port" ? "numeric" : undefined} onChange={(e) => edit({ [key]: e.target.value })} />
      )}
    </Field>
  );
  const chooseCa = async () => {
    const path = await openFileDialog({ filters: [{ name: "Certificado", extensions: ["crt", "pem"] }] }).catch(() => null);
    if (typeof path === "string" && path) edit({ ca: path });
  };
  const verifies = value.sslmode === "verify-full" || value.sslmode === "verify-ca";

  return (
    <div className="ts-settings-pg">
      <div className="ts-grid-2">
        {text("Servidor", "host", "192.168.0.10")}
        {text("Porta", "port")}
      </div>
      <div className="ts-grid-2">
        {text("Banco", "database")}
        {text("Usuário", "user")}
      </div>
      <PasswordField label="Senha" autoComplete="off" value={value.password} onValueChange={(password) => edit({ password })} />
      <Field label="Criptografia da conexão">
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
      {verifies && (
        <div className="ts-settings-inline">
          <Button type="button" variant="outline" size="sm" onClick={() => void chooseCa()}>
            {value.ca ? "Trocar certificado" : "Certificado da CA"}
          </Button>
          {value.ca && <span className="ts-mono selectable ts-settings-path">{value.ca}</span>}
        </div>
      )}
    </div>
  );
}
