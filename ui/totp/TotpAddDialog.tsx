import { Suspense, useState, type ReactNode } from "react";
import { errorMessage } from "../api/errors";
import {
  Button,
  Dialog,
  Field,
  LoadingState,
  Notice,
  PasswordField,
  Tabs,
  TextInput,
  notify,
  type TabEntry,
  useAction,
  FormError,
  notifyFailure,
} from "../kit";
import { lazyComponent } from "../kit/lazy";
import { validateInput } from "../validation";
import type { TotpEntry } from "./entry";
import { entryFromForm, formFromEntry, totpFormSchema, type TotpForm } from "./form";
import { parseTotpQrText } from "./otpauth";
import type { ScannerProps } from "./CameraScanner";
import { TotpParameterFields } from "./TotpParameterFields";
import "./totp.css";

// The QR reader is the largest library of the page and only these two tabs
// use it: it loads with the first scan, not with the unlocked layout.
const CameraScanner = lazyComponent<ScannerProps>(() => import("./CameraScanner").then((m) => m.CameraScanner));
const ImageScanner = lazyComponent<ScannerProps>(() => import("./ImageScanner").then((m) => m.ImageScanner));

type Tab = "camera" | "image" | "manual";
const tabs: readonly TabEntry<Tab>[] = [
  { id: "camera", label: "Câmera" },
  { id: "image", label: "Imagem" },
  { id: "manual", label: "Manual" },
];

export interface TotpAddDialogProps {
  open: boolean;
  onClose(): void;
  onApply(entry: TotpEntry): Promise<void>;
  onApplyBatch?(entries: TotpEntry[]): Promise<void>;
  initial?: Partial<TotpEntry>;
  title?: string;
  applyLabel?: string;
  extra?: ReactNode;
}

const failureText = (failure: unknown) => {
  const text = failure instanceof Error ? failure.message : errorMessage(failure);
  return text || "QR Code inválido";
};

/** Reads an authenticator account by camera, image or typing, and hands the entries to its caller. */
export function TotpAddDialog(props: TotpAddDialogProps) {
  const [tab, setTab] = useState<Tab>("manual");
  const [form, setForm] = useState<TotpForm>(() => formFromEntry(props.initial));
  const [batch, setBatch] = useState<TotpEntry[]>([]);
  const { busy, error, setError, run } = useAction();

  const set = (change: Partial<TotpForm>) => setForm((f) => ({ ...f, ...change }));

  function decoded(text: string) {
    let entries: TotpEntry[];
    try {
      entries = parseTotpQrText(text);
    } catch (failure) {
      const message = failureText(failure);
      setError(message);
      notifyFailure("ler o código QR", message);
      return;
    }
    setError(null);
    setForm(formFromEntry(entries[0]));
    setBatch(entries.length > 1 ? entries : []);
    setTab("manual");
    notify.success(entries.length > 1 ? `${entries.length} contas no QR Code` : "QR Code lido — confira e confirme");
  }

  async function apply() {
    const result = validateInput(totpFormSchema, form);
    if (!result.ok) {
      setError(result.error || "Dados inválidos");
      return;
    }
    await run(() => props.onApply(entryFromForm(result.data)));
  }

  async function importAll() {
    const { onApplyBatch } = props;
    if (!onApplyBatch) return;
    await run(() => onApplyBatch(batch));
  }

  const scannerError = (message: string) => notifyFailure("ler o código QR", message);

  return (
    <Dialog
      open={props.open}
      onClose={props.onClose}
      title={props.title ?? "Código de verificação"}
      footer={
        <>
          <Button variant="outline" onClick={props.onClose}>
            Cancelar
          </Button>
          <Button loading={busy} disabled={tab !== "manual" || busy} onClick={() => void apply()}>
            {props.applyLabel ?? "Usar este código"}
          </Button>
        </>
      }
    >
      <p className="ts-dialog-text">
        Escaneie o QR Code (compatível com Microsoft e Google Authenticator, inclusive a exportação em lote) ou digite a chave. A chave é cifrada
        antes de ir para o disco.
      </p>
      <Tabs tabs={tabs} selected={tab} onSelect={setTab} className="ts-totp-tabs" tabClassName="ts-totp-tab" />
      <FormError error={error} />
      <Suspense fallback={<LoadingState />}>
        {tab === "camera" && <CameraScanner onDecoded={decoded} onError={scannerError} />}
        {tab === "image" && <ImageScanner onDecoded={decoded} onError={scannerError} />}
      </Suspense>
      {tab === "manual" && (
        <div className="ts-form">
          <Notice tone="primary">
            Se o site não deixar escanear, procure “Não consigo escanear” ou “Inserir chave manualmente”: ele mostra o nome da conta e a chave (letras
            A–Z e números 2–7). Algoritmo, dígitos e período só mudam se o site informar outros valores.
          </Notice>
          {batch.length > 1 && (
            <div className="ts-totp-batch" role="group" aria-label={`${batch.length} contas no QR Code`}>
              <div className="ts-section-heading">{batch.length} contas no QR Code</div>
              {batch.map((entry, index) => {
                const head = entry.issuer || entry.accountName || "Conta";
                const label = entry.issuer && entry.accountName ? `${head} · ${entry.accountName}` : head;
                return (
                  <button
                    key={index}
                    type="button"
                    className="ts-totp-batch-entry"
                    onClick={() => {
                      setForm(formFromEntry(entry));
                      setBatch([]);
                    }}
                  >
                    {label}
                  </button>
                );
              })}
              {props.onApplyBatch && (
                <Button size="sm" loading={busy} disabled={busy} onClick={() => void importAll()}>
                  Importar todas
                </Button>
              )}
            </div>
          )}
          <PasswordField
            label="Chave (secret)"
            placeholder="QW7RT2MXKV4PLZ3N"
            value={form.secret}
            onValueChange={(value) => set({ secret: value })}
          />
          <div className="ts-totp-cols2">
            <Field label="Serviço (emissor)">
              {(id, aria) => (
                <TextInput id={id} {...aria} placeholder="Google, Microsoft…" value={form.issuer} onChange={(e) => set({ issuer: e.target.value })} />
              )}
            </Field>
            <Field label="Conta">
              {(id, aria) => (
                <TextInput
                  id={id}
                  {...aria}
                  placeholder="voce@empresa.com.br"
                  value={form.accountName}
                  onChange={(e) => set({ accountName: e.target.value })}
                />
              )}
            </Field>
          </div>
          <TotpParameterFields className="ts-totp-cols3" periodMin={15} periodMax={120} value={form} onChange={set} />
          {props.extra}
        </div>
      )}
    </Dialog>
  );
}
