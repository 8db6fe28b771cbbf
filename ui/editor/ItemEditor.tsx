import { Star } from "lucide-react";
import { useState, type FormEvent } from "react";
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
  SelectInput,
  TextArea,
  TextInput,
  cx,
  notify,
  useAction,
  useLoad,
  useRefusal,
  FormError,
} from "../kit";
import { vaultStore } from "../stores/vault";
import { storedTotpFromEntry, totpEntryFromStored } from "../totp/otpauth";
import { TotpAddDialog } from "../totp/TotpAddDialog";
import { itemSchema, validateInput } from "../validation";
import { itemTypeLabels, placementFromSelection } from "../shared/item-filters";
import {
  cleanItemData,
  editableData,
  emptyField,
  newItemTemplate,
  newItemTypeOrder,
  newTargetType,
  placementOfItem,
  saveInput,
  storedPlacement,
  type CustomField,
  type StoredPlacement,
} from "./item-data";
import { PlacementPicker, type Placement } from "../shared/PlacementPicker";
import { useLeaveOnEscape } from "./use-leave-on-escape";
import { list, part, text, type Part } from "./form-values";
import { AuthenticatorSection, CardSection, IdentitySection, LoginSection } from "./sections";
import "./editor.css";

const typeLabel = (type: number) => itemTypeLabels[type] ?? "Item";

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

/** What the form opens with: a new item's template, or the stored item as loaded. */
interface Start {
  data: CipherData;
  placement: Placement;
  stored: StoredPlacement | null;
}

function EditorForm({ target }: ItemEditorProps) {
  const newType = newTargetType(target);
  const loaded = useLoad(() => api.get(target), newType === null ? target : null);
  if (newType !== null) {
    const start = { data: newItemTemplate(newType), placement: placementFromSelection(vaultStore.getState().tree), stored: null };
    return <EditorFields target={target} start={start} />;
  }
  if (loaded.error)
    return (
      <p role="alert" className="ts-editor-load-error">
        {loaded.error}
      </p>
    );
  if (!loaded.data) return <LoadingState />;
  const item = loaded.data;
  return <EditorFields target={target} start={{ data: editableData(item.data), placement: placementOfItem(item), stored: storedPlacement(item) }} />;
}

function EditorFields({ target, start }: ItemEditorProps & { start: Start }) {
  const isNew = newTargetType(target) !== null;
  const [data, setData] = useState<CipherData>(start.data);
  const [placement, setPlacement] = useState<Placement>(start.placement);
  const stored = start.stored;
  const { refusal: error, refuse: setError, clear: clearError } = useRefusal(data, itemRefusal);
  const { busy: saving, run } = useAction({ onError: (failure) => setError(errorMessage(failure)) });
  const [generatorOpen, setGeneratorOpen] = useState(false);
  const [totpDialogOpen, setTotpDialogOpen] = useState(false);
  // What the form held when it opened, to tell whether leaving drops changes.
  const [opened] = useState(() => JSON.stringify([start.data, start.placement]));
  const now = JSON.stringify([data, placement]);
  const leaveOnEscape = useLeaveOnEscape(now !== opened);

  const change = (update: Partial<CipherData>) => setData((d) => ({ ...d, ...update }));
  const changePart = (key: string, update: Part) => setData((d) => ({ ...d, [key]: { ...(part(d, key) ?? {}), ...update } }));

  const fields = list<CustomField>(data.Fields);
  const totp = text(part(data, "Login")?.Totp);

  const setFields = (next: CustomField[]) => change({ Fields: next });
  const setField = (index: number, update: Partial<CustomField>) =>
    setFields(fields.map((field, i) => (i === index ? { ...field, ...update } : field)));

  function chooseType(type: number) {
    setData((d) => ({ ...newItemTemplate(type), Name: d.Name, Notes: d.Notes ?? null, Favorite: d.Favorite ?? false }));
  }

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (saving) return;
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

        <LoginSection data={data} changePart={changePart} onGenerate={() => setGeneratorOpen(true)} onSetUpTotp={() => setTotpDialogOpen(true)} />
        <AuthenticatorSection data={data} changePart={changePart} />
        <CardSection data={data} changePart={changePart} />
        <IdentitySection data={data} changePart={changePart} />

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
