import { Trash2, WandSparkles } from "lucide-react";
import { useId } from "react";
import type { CipherData } from "../api/types";
import { cardEditOrder, cardFields, identityFieldLabels, identityFieldOrder } from "../detail";
import { Button, Field, Icon, PasswordInput, TextInput } from "../kit";
import { totpEntryFromStored } from "../totp/otpauth";
import { TotpParameterFields } from "../totp/TotpParameterFields";
import { list, part, text, type Part } from "./form-values";
import { emptyUri, type UriEntry } from "./item-data";

// The editor's part for each item type: each reads its part of the item's
// data and hands every change to `changePart`; an item without that part
// draws nothing.

export interface SectionProps {
  data: CipherData;
  changePart: (key: string, update: Part) => void;
}

function totpSummary(stored: string): string {
  const entry = totpEntryFromStored(stored);
  return [entry.issuer, entry.accountName].filter((t): t is string => !!t).join(" · ") || "Chave configurada";
}

/** The login's user, password, sites and one-time code; the generator and the code dialog are the form's. */
export function LoginSection({ data, changePart, onGenerate, onSetUpTotp }: SectionProps & { onGenerate: () => void; onSetUpTotp: () => void }) {
  const login = part(data, "Login");
  if (!login) return null;
  const uris = list<UriEntry>(login.Uris);
  const totp = text(login.Totp);
  const setUris = (next: UriEntry[]) => changePart("Login", { Uris: next });
  return (
    <>
      <div className="ts-editor-grid">
        <Field label="Usuário">
          {(id, aria) => (
            <TextInput id={id} {...aria} value={text(login.Username)} onChange={(e) => changePart("Login", { Username: e.target.value })} />
          )}
        </Field>
        <Field label="Senha">
          {(id, aria) => (
            <div className="ts-editor-inline">
              <PasswordInput id={id} {...aria} value={text(login.Password)} onChange={(e) => changePart("Login", { Password: e.target.value })} />
              <Button type="button" variant="outline" size="icon" aria-label="Gerar senha" title="Gerar senha" onClick={onGenerate}>
                <WandSparkles size={16} aria-hidden="true" />
              </Button>
            </div>
          )}
        </Field>
      </div>
      {uris.map((entry, index) => (
        <Field key={index} label={index === 0 ? "Site" : `Site ${index + 1}`}>
          {(id, aria) => (
            <div className="ts-editor-inline">
              <TextInput
                id={id}
                {...aria}
                placeholder="https://"
                value={text(entry.Uri)}
                onChange={(e) => setUris(uris.map((u, i) => (i === index ? { ...u, Uri: e.target.value } : u)))}
              />
              {uris.length > 1 && (
                <Button
                  type="button"
                  variant="ghost"
                  size="icon"
                  aria-label="Remover site"
                  onClick={() => setUris(uris.filter((_, i) => i !== index))}
                >
                  <Icon name="x" size={16} />
                </Button>
              )}
            </div>
          )}
        </Field>
      ))}
      <div>
        <Button type="button" variant="ghost" size="sm" onClick={() => setUris([...uris, emptyUri()])}>
          <Icon name="plus" size={14} /> Adicionar site
        </Button>
      </div>
      <Field label="Código de verificação (TOTP)" hint="Opcional. Leia o QR Code do site (câmera ou imagem) ou digite a chave.">
        {(id, aria) => (
          <div className="ts-editor-inline">
            <TextInput id={id} {...aria} readOnly className="ts-mono" placeholder="Nenhum código configurado" value={totp ? totpSummary(totp) : ""} />
            <Button type="button" variant="outline" onClick={onSetUpTotp}>
              {totp ? "Alterar" : "Configurar"}
            </Button>
            {totp && (
              <Button
                type="button"
                variant="ghost"
                size="icon"
                aria-label="Remover código"
                title="Remover código"
                onClick={() => changePart("Login", { Totp: "" })}
              >
                <Trash2 size={16} aria-hidden="true" />
              </Button>
            )}
          </div>
        )}
      </Field>
    </>
  );
}

/** An authenticator's key, service, account and code parameters. */
export function AuthenticatorSection({ data, changePart }: SectionProps) {
  const authenticator = part(data, "Authenticator");
  if (!authenticator) return null;
  return (
    <>
      <Field
        label="Segredo ou URI"
        hint={
          <>
            Base32 (ex.: <code>QW7RT2MXKV4PLZ3N</code>) ou otpauth://totp/...
          </>
        }
      >
        {(id, aria) => (
          <TextInput
            id={id}
            {...aria}
            required
            className="ts-mono"
            value={text(authenticator.Totp)}
            onChange={(e) => changePart("Authenticator", { Totp: e.target.value })}
          />
        )}
      </Field>
      <div className="ts-editor-grid">
        <Field label="Serviço">
          {(id, aria) => (
            <TextInput
              id={id}
              {...aria}
              value={text(authenticator.Issuer)}
              onChange={(e) => changePart("Authenticator", { Issuer: e.target.value })}
            />
          )}
        </Field>
        <Field label="Conta">
          {(id, aria) => (
            <TextInput
              id={id}
              {...aria}
              value={text(authenticator.AccountName)}
              onChange={(e) => changePart("Authenticator", { AccountName: e.target.value })}
            />
          )}
        </Field>
      </div>
      <TotpParameterFields
        className="ts-editor-grid ts-editor-grid-3"
        periodMin={10}
        periodMax={300}
        // An empty box would be stored as 0 seconds, a period no code can have.
        periodRequired
        value={{
          algorithm: text(authenticator.Algorithm) || "SHA1",
          digits: String(authenticator.Digits ?? 6),
          period: authenticator.Period === 0 ? "" : String(authenticator.Period ?? 30),
        }}
        onChange={(change) =>
          changePart("Authenticator", {
            ...(change.algorithm !== undefined && { Algorithm: change.algorithm }),
            ...(change.digits !== undefined && { Digits: Number(change.digits) }),
            ...(change.period !== undefined && { Period: Number(change.period) }),
          })
        }
      />
    </>
  );
}

export function CardSection({ data, changePart }: SectionProps) {
  const card = part(data, "Card");
  if (!card) return null;
  return (
    <div className="ts-editor-grid">
      {cardEditOrder.map((key) => {
        const spec = cardFields[key];
        const Input = spec.secret ? PasswordInput : TextInput;
        return (
          <Field key={key} label={spec.label}>
            {(id, aria) => (
              <Input
                id={id}
                {...aria}
                inputMode={spec.numeric ? "numeric" : undefined}
                placeholder={spec.placeholder}
                value={text(card[key])}
                onChange={(e) => changePart("Card", { [key]: e.target.value })}
              />
            )}
          </Field>
        );
      })}
    </div>
  );
}

/** The person's fields, under their own heading: their "Nome" is not the item's. */
export function IdentitySection({ data, changePart }: SectionProps) {
  const headingId = useId();
  const identity = part(data, "Identity");
  if (!identity) return null;
  return (
    <section className="ts-editor-section" aria-labelledby={headingId}>
      <h3 id={headingId} className="ts-section-heading">
        Identidade
      </h3>
      <div className="ts-editor-grid">
        {identityFieldOrder.map((key) => (
          <Field key={key} label={identityFieldLabels[key] ?? key}>
            {(id, aria) => (
              <TextInput id={id} {...aria} value={text(identity[key])} onChange={(e) => changePart("Identity", { [key]: e.target.value })} />
            )}
          </Field>
        ))}
      </div>
    </section>
  );
}
