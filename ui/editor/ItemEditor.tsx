import { Star, Trash2, WandSparkles } from "lucide-react";
import { useEffect, useState, type FormEvent } from "react";
import { api } from "../api/api";
import { errorMessage } from "../api/errors";
import type { CipherData } from "../api/types";
import { PasswordGenerator } from "../generator";
import {
  Button,
  Dialog,
  Field,
  Icon,
  LoadingState,
  PasswordInput,
  SelectInput,
  TextArea,
  TextInput,
  cx,
  notify,
  useAction,
  useRefusal,
  FormError,
} from "../kit";
import { vaultStore } from "../stores/vault";
import { storedTotpFromEntry, totpEntryFromStored } from "../totp/otpauth";
import { TotpAddDialog } from "../totp/TotpAddDialog";
import { itemSchema, validateInput } from "../validation";
import { itemTypeLabels, placementFromSelection, type Placement } from "../vault/filters";
import {
  cleanItemData,
  editableData,
  emptyField,
  emptyUri,
  newItemTemplate,
  newItemTypeOrder,
  newTargetType,
  placementOfItem,
  saveInput,
  storedPlacement,
  type CustomField,
  type StoredPlacement,
  type UriEntry,
} from "./item-data";
import { PlacementPicker } from "../kit/PlacementPicker";
import { useLeaveOnEscape } from "./use-leave-on-escape";
import { cardEditOrder, cardFields, identityFieldLabels, identityFieldOrder } from "../detail";
import "./editor.css";

type Part = Record<string, unknown>;

const text = (value: unknown): string => (typeof value === "string" ? value : value == null ? "" : String(value));
const part = (data: CipherData, key: string): Part | null => {
  const value = data[key];
  return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Part) : null;
};
const list = <T,>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

const typeLabel = (type: number) => itemTypeLabels[type] ?? "Item";

function totpSummary(stored: string): string {
  const entry = totpEntryFromStored(stored);
  return [entry.issuer, entry.accountName].filter((t): t is string => !!t).join(" · ") || "Chave configurada";
}

export interface ItemEditorProps {
  /** "new", "new:" and an item type, or the id of the item to edit. */
  target: string;
}

/** Creates or changes one item: every field of its type, its favourite mark, custom fields and placement. */
/** The first rule the item fails, or null. */
function itemRefusal(data: CipherData | null): string | null {
  if (!data) return null;
  const check = validateInput(itemSchema, cleanItemData(data));
  return check.ok ? null : check.error;
}

export function ItemEditor({ target }: ItemEditorProps) {
  // A new target always starts a fresh form, even when the caller reuses this element.
  return <EditorForm key={target} target={target} />;
}

function EditorForm({ target }: ItemEditorProps) {
  const newType = newTargetType(target);
  const isNew = newType !== null;
  const [data, setData] = useState<CipherData | null>(() => (isNew ? newItemTemplate(newType) : null));
  const [placement, setPlacement] = useState<Placement>(() =>
    isNew ? placementFromSelection(vaultStore.getState().tree) : { folderId: null, organizationId: null, collectionId: null },
  );
  const [stored, setStored] = useState<StoredPlacement | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const { refusal: error, refuse: setError, clear: clearError } = useRefusal(data, itemRefusal);
  const { busy: saving, run } = useAction({ onError: (failure) => setError(errorMessage(failure)) });
  const [generatorOpen, setGeneratorOpen] = useState(false);
  const [totpDialogOpen, setTotpDialogOpen] = useState(false);
  // What the form held when it opened, to tell whether leaving drops changes.
  const [opened, setOpened] = useState<string | null>(null);
  const now = data ? JSON.stringify([data, placement]) : null;
  if (opened === null && now !== null) setOpened(now);
  const leaveOnEscape = useLeaveOnEscape(now !== opened);

  useEffect(() => {
    if (isNew) return;
    let live = true;
    api.get(target).then(
      (item) => {
        if (!live) return;
        setData(editableData(item.data));
        setPlacement(placementOfItem(item));
        setStored(storedPlacement(item));
      },
      (failure) => {
        if (live) setLoadError(errorMessage(failure));
      },
    );
    return () => {
      live = false;
    };
  }, [isNew, target]);

  if (loadError)
    return (
      <p role="alert" className="ts-editor-load-error">
        {loadError}
      </p>
    );
  if (!data) return <LoadingState />;

  const change = (update: Partial<CipherData>) => setData((d) => (d ? { ...d, ...update } : d));
  const changePart = (key: string, update: Part) => setData((d) => (d ? { ...d, [key]: { ...(part(d, key) ?? {}), ...update } } : d));

  const login = part(data, "Login");
  const authenticator = part(data, "Authenticator");
  const card = part(data, "Card");
  const identity = part(data, "Identity");
  const uris = list<UriEntry>(login?.Uris);
  const fields = list<CustomField>(data.Fields);
  const totp = text(login?.Totp);

  const setUris = (next: UriEntry[]) => changePart("Login", { Uris: next });
  const setFields = (next: CustomField[]) => change({ Fields: next });
  const setField = (index: number, update: Partial<CustomField>) =>
    setFields(fields.map((field, i) => (i === index ? { ...field, ...update } : field)));

  function chooseType(type: number) {
    setData((d) => (d ? { ...newItemTemplate(type), Name: d.Name, Notes: d.Notes ?? null, Favorite: d.Favorite ?? false } : d));
  }

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (!data || saving) return;
    clearError();
    const cleaned = cleanItemData(data);
    const check = validateInput(itemSchema, cleaned);
    if (!check.ok) {
      setError(check.error);
      return;
    }
    await run(async () => {
      const saved = await api.save(isNew ? null : target, saveInput(cleaned, placement, stored, isNew));
      notify.success(isNew ? "Item criado" : "Item salvo");
      await vaultStore.getState().load();
      vaultStore.getState().select(saved.id);
    });
  }

  const favorite = data.Favorite === true;
  const typeChoices = newItemTypeOrder.includes(data.Type) ? newItemTypeOrder : [...newItemTypeOrder, data.Type];
  const orgLocked = !isNew && !!stored && (!!stored.organizationId || stored.attachments > 0);
  const orgHint = stored?.organizationId
    ? "O item é da organização (duplique-o para ter uma cópia pessoal)."
    : "Itens com anexos não mudam de cofre.";
  const keepCollections = stored && placement.organizationId === stored.organizationId ? stored.collectionIds.length : 0;

  return (
    <>
      <form noValidate className="ts-editor" autoComplete="off" onSubmit={(event) => void submit(event)} onKeyDown={leaveOnEscape.onKeyDown}>
        <header className="ts-editor-header">
          <h2 className="ts-editor-heading">{isNew ? "Novo item" : `Editar ${typeLabel(data.Type).toLowerCase()}`}</h2>
          <button
            type="button"
            className={cx("ts-editor-favorite", favorite && "ts-editor-favorite-on")}
            aria-pressed={favorite}
            onClick={() => change({ Favorite: !favorite })}
          >
            <Star size={14} aria-hidden="true" fill={favorite ? "currentColor" : "none"} /> Favorito
          </button>
        </header>

        <div className={cx("ts-editor-grid", !isNew && "ts-editor-grid-single")}>
          {isNew && (
            <Field label="Tipo">
              {(id, aria) => (
                <SelectInput id={id} {...aria} value={data.Type} onChange={(event) => chooseType(Number(event.target.value))}>
                  {typeChoices.map((type) => (
                    <option key={type} value={type}>
                      {typeLabel(type)}
                    </option>
                  ))}
                </SelectInput>
              )}
            </Field>
          )}
          <Field label="Nome">
            {(id, aria) => (
              <TextInput
                id={id}
                {...aria}
                required
                autoFocus
                placeholder="Nome do item"
                value={text(data.Name)}
                onChange={(event) => change({ Name: event.target.value })}
              />
            )}
          </Field>
        </div>

        <PlacementPicker value={placement} onChange={setPlacement} orgLocked={orgLocked} orgHint={orgHint} keepCollections={keepCollections} />

        {login && (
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
                    <PasswordInput
                      id={id}
                      {...aria}
                      value={text(login.Password)}
                      onChange={(e) => changePart("Login", { Password: e.target.value })}
                    />
                    <Button
                      type="button"
                      variant="outline"
                      size="icon"
                      aria-label="Gerar senha"
                      title="Gerar senha"
                      onClick={() => setGeneratorOpen(true)}
                    >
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
                  <TextInput
                    id={id}
                    {...aria}
                    readOnly
                    className="ts-mono"
                    placeholder="Nenhum código configurado"
                    value={totp ? totpSummary(totp) : ""}
                  />
                  <Button type="button" variant="outline" onClick={() => setTotpDialogOpen(true)}>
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
        )}

        {authenticator && (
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
            <div className="ts-editor-grid ts-editor-grid-3">
              <Field label="Algoritmo">
                {(id, aria) => (
                  <SelectInput
                    id={id}
                    {...aria}
                    value={text(authenticator.Algorithm) || "SHA1"}
                    onChange={(e) => changePart("Authenticator", { Algorithm: e.target.value })}
                  >
                    {["SHA1", "SHA256", "SHA512"].map((name) => (
                      <option key={name} value={name}>
                        {name}
                      </option>
                    ))}
                  </SelectInput>
                )}
              </Field>
              <Field label="Dígitos">
                {(id, aria) => (
                  <SelectInput
                    id={id}
                    {...aria}
                    value={String(authenticator.Digits ?? 6)}
                    onChange={(e) => changePart("Authenticator", { Digits: Number(e.target.value) })}
                  >
                    {[6, 7, 8].map((digits) => (
                      <option key={digits} value={digits}>
                        {digits}
                      </option>
                    ))}
                  </SelectInput>
                )}
              </Field>
              <Field label="Período (s)">
                {(id, aria) => (
                  <TextInput
                    id={id}
                    {...aria}
                    type="number"
                    // An empty box would be stored as 0 seconds, a period no code can have.
                    required
                    min={10}
                    max={300}
                    step={1}
                    value={authenticator.Period === 0 ? "" : String(authenticator.Period ?? 30)}
                    onChange={(e) => changePart("Authenticator", { Period: Number(e.target.value) })}
                  />
                )}
              </Field>
            </div>
          </>
        )}

        {card && (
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
        )}

        {identity && (
          <div className="ts-editor-grid">
            {identityFieldOrder.map((key) => (
              <Field key={key} label={identityFieldLabels[key] ?? key}>
                {(id, aria) => (
                  <TextInput id={id} {...aria} value={text(identity[key])} onChange={(e) => changePart("Identity", { [key]: e.target.value })} />
                )}
              </Field>
            ))}
          </div>
        )}

        <Field label="Notas">
          {(id, aria) => <TextArea id={id} {...aria} rows={4} value={text(data.Notes)} onChange={(e) => change({ Notes: e.target.value })} />}
        </Field>

        <section className="ts-editor-fields" aria-label="Campos personalizados">
          <div className="ts-field-label">Campos personalizados</div>
          {fields.map((field, index) => {
            const n = index + 1;
            return (
              <div key={index} className="ts-editor-field-row">
                <TextInput
                  placeholder="Nome"
                  aria-label={`Nome do campo ${n}`}
                  value={text(field.Name)}
                  onChange={(e) => setField(index, { Name: e.target.value })}
                />
                <TextInput
                  type={field.Type === 1 ? "password" : "text"}
                  placeholder="Valor"
                  aria-label={`Valor do campo ${n}`}
                  value={text(field.Value)}
                  onChange={(e) => setField(index, { Value: e.target.value })}
                />
                <SelectInput
                  aria-label={`Tipo do campo ${n}`}
                  value={String(field.Type ?? 0)}
                  onChange={(e) => setField(index, { Type: Number(e.target.value) })}
                >
                  <option value="0">Texto</option>
                  <option value="1">Oculto</option>
                  <option value="2">Sim/Não</option>
                </SelectInput>
                <Button
                  type="button"
                  variant="ghost"
                  size="icon"
                  aria-label="Remover campo"
                  onClick={() => setFields(fields.filter((_, i) => i !== index))}
                >
                  <Icon name="x" size={16} />
                </Button>
              </div>
            );
          })}
          <div>
            <Button type="button" variant="ghost" size="sm" onClick={() => setFields([...fields, emptyField()])}>
              <Icon name="plus" size={14} /> Adicionar campo
            </Button>
          </div>
        </section>

        <FormError error={error} />

        <div className="ts-form-actions ts-editor-actions">
          <Button type="button" variant="outline" onClick={() => vaultStore.getState().edit(null)}>
            Cancelar
          </Button>
          <Button type="submit" loading={saving}>
            Salvar
          </Button>
        </div>
      </form>

      {generatorOpen && (
        <Dialog open onClose={() => setGeneratorOpen(false)} title="Gerador de senhas">
          <PasswordGenerator
            onSelect={(value) => {
              changePart("Login", { Password: value });
              setGeneratorOpen(false);
            }}
          />
        </Dialog>
      )}
      {leaveOnEscape.question}
      {totpDialogOpen && (
        <TotpAddDialog
          open
          initial={totpEntryFromStored(totp)}
          onClose={() => setTotpDialogOpen(false)}
          onApply={async (entry) => {
            changePart("Login", { Totp: storedTotpFromEntry(entry) });
            setTotpDialogOpen(false);
          }}
        />
      )}
    </>
  );
}
