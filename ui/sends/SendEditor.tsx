import { useState, type FormEvent, type ReactNode } from "react";
import { api } from "../api/api";
import { errorMessage } from "../api/errors";
import { openFileDialog } from "../bridge/dialogs";
import { PasswordGenerator } from "../generator";
import {
  Button,
  Dialog,
  Field,
  Icon,
  Notice,
  PasswordInput,
  SelectInput,
  TextArea,
  TextInput,
  formatDate,
  notify,
  useAction,
  useRefusal,
  FormError,
} from "../kit";
import { sendsStore, type StoredSend } from "../stores/sends";
import { buildSendInput, dateInDays, fileLimitError, localDateText, newSendForm, parseRecipients, sendFormFrom, type SendForm } from "./send-form";
import { formatFileSize } from "./send-status";

const presets = [
  { label: "1 dia", days: 1 },
  { label: "7 dias", days: 7 },
  { label: "30 dias", days: 30 },
] as const;

function Check({ checked, onChange, children }: { checked: boolean; onChange: (v: boolean) => void; children: ReactNode }) {
  return (
    <label className="ts-send-check">
      <input type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} />
      <span>{children}</span>
    </label>
  );
}

function TypeChoice({ form, fileDisabled, onPick }: { form: SendForm; fileDisabled: boolean; onPick: (t: 0 | 1) => void }) {
  const option = (type: 0 | 1, title: string, text: string, disabled = false) => (
    <label className={`ts-send-type${form.sendType === type ? " ts-send-type-chosen" : ""}`}>
      <input type="radio" name="send-type" checked={form.sendType === type} disabled={disabled} onChange={() => onPick(type)} />
      <span>
        <span className="ts-send-type-title">{title}</span>
        <span className="ts-send-hint">{text}</span>
      </span>
    </label>
  );
  return (
    <div role="radiogroup" aria-label="Tipo de envio" className="ts-send-types">
      {option(0, "Texto", "Uma senha, um token, instruções.")}
      {option(1, "Arquivo", fileDisabled ? "Bloqueado pela política do workspace." : "Até 100 MB.", fileDisabled)}
    </div>
  );
}

function codeHint(send: StoredSend | undefined): string {
  if (!send) return "Todo envio pede um código para abrir. Deixe vazio e o Tessary gera um, mostrado uma única vez depois de criar.";
  if (send.hasPassword) return 'Deixe vazio para manter o código atual. Para um código aleatório, use "Gerar novo código" no envio.';
  return 'Este envio ainda não tem código: defina um aqui ou use "Gerar código" no envio.';
}

/** Creates a Send, or changes one; nothing is saved until the submit succeeds. */
export function SendEditor({ send, fileDisabled }: { send?: StoredSend; fileDisabled: boolean }) {
  const isNew = send === undefined;
  const [form, setForm] = useState<SendForm>(() => (send ? sendFormFrom(send) : newSendForm()));
  const [file, setFile] = useState<{ name: string; size: number } | null>(null);
  const {
    refusal: error,
    refuse: setError,
    clear: clearError,
  } = useRefusal(form, (f) => {
    const built = buildSendInput(f, isNew);
    return built.ok ? null : built.error;
  });
  const { busy, run } = useAction({ onError: (failure) => setError(errorMessage(failure)) });
  const [generator, setGenerator] = useState(false);
  const edit = (change: Partial<SendForm>) => setForm((f) => ({ ...f, ...change }));
  const hasRecipients = parseRecipients(form.recipients).length > 0;
  const scheduled = form.deliveryMode === "scheduled" || form.deliveryMode === "recurring";

  const chooseFile = async () => {
    const path = await openFileDialog({ title: "Escolher o arquivo do envio", multiple: false, directory: false }).catch(() => null);
    if (typeof path !== "string" || !path) return;
    try {
      const info = await api.sendFileInfo(path);
      const refused = fileLimitError(info.size);
      if (refused) {
        setError(refused);
        return;
      }
      setFile(info);
      setForm((f) => ({ ...f, filePath: path, name: f.name.trim() === "" ? info.name : f.name }));
      clearError();
    } catch (failure) {
      setError(errorMessage(failure));
    }
  };

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    clearError();
    const built = buildSendInput(form, isNew);
    if (!built.ok) {
      setError(built.error);
      return;
    }
    await run(async () => {
      const saved = await api.sendSave(send?.id ?? null, built.input);
      sendsStore.getState().upsert(saved);
      if (!isNew) notify.success("Envio atualizado");
      else if (!saved.accessCode) notify.success("Envio criado — passe o código de acesso ao destinatário por outro canal");
    });
  };

  const close = () => sendsStore.getState().edit(null);
  const submitLabel = !isNew ? "Salvar" : form.sendType === 1 ? "Enviar arquivo e criar link" : "Criar link";

  return (
    <form noValidate className="ts-send-editor" autoComplete="off" onSubmit={submit}>
      <div className="ts-send-editor-head">
        <h3>{isNew ? "Novo envio seguro" : "Editar envio"}</h3>
        <Button type="button" variant="ghost" size="icon" aria-label="Fechar" title="Fechar" onClick={close}>
          <Icon name="x" />
        </Button>
      </div>
      {isNew && <TypeChoice form={form} fileDisabled={fileDisabled} onPick={(sendType) => edit({ sendType })} />}
      <Field label="Nome" hint="Só você vê o nome; o destinatário vê o conteúdo.">
        {(id, aria) => (
          <TextInput
            id={id}
            {...aria}
            autoFocus
            maxLength={255}
            placeholder="Ex.: Senha do Wi-Fi da sala 3"
            value={form.name}
            onChange={(e) => edit({ name: e.target.value })}
          />
        )}
      </Field>
      {form.sendType === 0 && (
        <>
          <Field label="Texto">
            {(id, aria) => (
              <TextArea
                id={id}
                {...aria}
                rows={5}
                className="ts-mono"
                placeholder="O conteúdo que será compartilhado"
                value={form.text}
                onChange={(e) => edit({ text: e.target.value })}
              />
            )}
          </Field>
          <Check checked={form.hidden} onChange={(hidden) => edit({ hidden })}>
            Ocultar o texto até o destinatário clicar para ver
          </Check>
        </>
      )}
      {isNew && form.sendType === 1 && (
        <div className="ts-field">
          <span className="ts-field-label">Arquivo</span>
          <div className="ts-send-inline">
            <span>{file ? `${file.name} · ${formatFileSize(file.size)}` : "Nenhum arquivo escolhido"}</span>
            <Button type="button" variant="outline" size="sm" onClick={() => void chooseFile()}>
              {file ? "Trocar" : "Escolher arquivo"}
            </Button>
          </div>
        </div>
      )}
      {!isNew && form.sendType === 1 && (
        <Notice tone="primary">O arquivo de um envio não pode ser trocado. Para outro arquivo, crie um envio novo.</Notice>
      )}
      <AvailabilityField form={form} edit={edit} />
      <Field label="Máximo de acessos" hint="Vazio = sem limite.">
        {(id, aria) => (
          <TextInput
            id={id}
            {...aria}
            type="number"
            min={1}
            inputMode="numeric"
            placeholder="Ilimitado"
            value={form.maxAccess}
            onChange={(e) => edit({ maxAccess: e.target.value })}
          />
        )}
      </Field>
      <Field label={isNew ? "Código de acesso (opcional)" : "Novo código de acesso (opcional)"} hint={codeHint(send)}>
        {(id, aria) => (
          <div className="ts-send-inline">
            <PasswordInput id={id} {...aria} autoComplete="new-password" value={form.password} onChange={(e) => edit({ password: e.target.value })} />
            <Button type="button" variant="ghost" size="icon" aria-label="Gerar código" title="Gerar código" onClick={() => setGenerator(true)}>
              <Icon name="key" />
            </Button>
          </div>
        )}
      </Field>
      <p className="ts-send-hint">Passe o código ao destinatário por outro canal (telefone, mensageiro) — nunca junto com o link.</p>
      <Check checked={form.hideEmail} onChange={(hideEmail) => edit({ hideEmail })}>
        Não mostrar meu e-mail para o destinatário
      </Check>
      <Field label="Enviar o link por e-mail (opcional)" hint="Separe os e-mails com vírgula, ponto e vírgula ou quebra de linha.">
        {(id, aria) => (
          <TextArea
            id={id}
            {...aria}
            rows={2}
            placeholder="ana@empresa.com.br, bruno@empresa.com.br"
            value={form.recipients}
            onChange={(e) => edit({ recipients: e.target.value })}
          />
        )}
      </Field>
      {hasRecipients && (
        <DeliveryFields form={form} edit={edit} isNew={isNew} hadRecipients={(send?.recipients.length ?? 0) > 0} scheduled={scheduled} />
      )}
      <Field label="Observações (só para você)">
        {(id, aria) => <TextArea id={id} {...aria} rows={2} maxLength={5000} value={form.notes} onChange={(e) => edit({ notes: e.target.value })} />}
      </Field>
      <FormError error={error} />
      <div className="ts-form-actions">
        <Button type="button" variant="outline" onClick={close}>
          Cancelar
        </Button>
        <Button type="submit" loading={busy}>
          {submitLabel}
        </Button>
      </div>
      <Dialog open={generator} onClose={() => setGenerator(false)} title="Gerador de senhas" size="lg">
        <PasswordGenerator
          onSelect={(password) => {
            edit({ password });
            setGenerator(false);
          }}
        />
      </Dialog>
    </form>
  );
}

function AvailabilityField({ form, edit }: { form: SendForm; edit: (change: Partial<SendForm>) => void }) {
  const [y, m, d] = form.availableUntil.split("-").map(Number);
  const noon = new Date(y, (m || 1) - 1, d || 1, 12);
  return (
    <Field
      label="Disponível até"
      hint={`O link para de funcionar e o conteúdo é apagado no fim de ${formatDate(noon.getTime() ? noon.toISOString() : null)}.`}
    >
      {(id, aria) => (
        <>
          <TextInput
            id={id}
            {...aria}
            type="date"
            min={localDateText(new Date())}
            value={form.availableUntil}
            onChange={(e) => edit({ availableUntil: e.target.value })}
          />
          <div className="ts-send-inline">
            {presets.map((p) => {
              const day = dateInDays(p.days);
              return (
                <Button
                  key={p.days}
                  type="button"
                  size="sm"
                  variant={form.availableUntil === day ? "primary" : "outline"}
                  aria-pressed={form.availableUntil === day}
                  onClick={() => edit({ availableUntil: day })}
                >
                  {p.label}
                </Button>
              );
            })}
          </div>
        </>
      )}
    </Field>
  );
}

type DeliveryProps = { form: SendForm; edit: (change: Partial<SendForm>) => void; isNew: boolean; hadRecipients: boolean; scheduled: boolean };

function DeliveryFields({ form, edit, isNew, hadRecipients, scheduled }: DeliveryProps) {
  return (
    <>
      <Field label="Quando">
        {(id, aria) => (
          <SelectInput
            id={id}
            {...aria}
            value={form.deliveryMode}
            onChange={(e) => edit({ deliveryMode: e.target.value as SendForm["deliveryMode"] })}
          >
            {!isNew && hadRecipients && <option value="keep">Não reenviar (manter como está)</option>}
            <option value="immediate">{isNew ? "Enviar agora" : "Reenviar agora"}</option>
            <option value="scheduled">Agendar uma vez</option>
            <option value="recurring">Repetir</option>
          </SelectInput>
        )}
      </Field>
      {scheduled && (
        <Field label={form.deliveryMode === "recurring" ? "Primeiro envio em" : "Enviar em"}>
          {(id, aria) => (
            <TextInput id={id} {...aria} type="datetime-local" value={form.scheduledAt} onChange={(e) => edit({ scheduledAt: e.target.value })} />
          )}
        </Field>
      )}
      {form.deliveryMode === "recurring" && (
        <Field label="Repetir">
          {(id, aria) => (
            <SelectInput
              id={id}
              {...aria}
              value={form.recurringEvery}
              onChange={(e) => edit({ recurringEvery: e.target.value as SendForm["recurringEvery"] })}
            >
              <option value="daily">Todo dia</option>
              <option value="weekly">Toda semana</option>
              <option value="monthly">Todo mês</option>
            </SelectInput>
          )}
        </Field>
      )}
      <p className="ts-send-hint">O e-mail leva só o link: o código de acesso nunca vai junto.</p>
    </>
  );
}
