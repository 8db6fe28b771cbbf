import type { DeliveryInput, SendInput } from "../api/types";
import type { StoredSend } from "../stores/sends";
import { emailSchema, scalarLength, trimWhiteSpace, validateInput } from "../validation";
import { availableUntil } from "./send-status";

export type DeliveryMode = "keep" | "immediate" | "scheduled" | "recurring";
export type Recurrence = "daily" | "weekly" | "monthly";

/** The dates a saved Send already has, kept unless the user picks another day. */
export interface KeptDates {
  day: string;
  expirationDate: string | null;
  deletionDate: string;
}

export interface SendForm {
  sendType: 0 | 1;
  name: string;
  text: string;
  hidden: boolean;
  filePath: string | null;
  password: string;
  maxAccess: string;
  availableUntil: string;
  hideEmail: boolean;
  disabled: boolean;
  notes: string;
  recipients: string;
  deliveryMode: DeliveryMode;
  scheduledAt: string;
  recurringEvery: Recurrence;
  kept: KeptDates | null;
}

/** The largest file a Send takes: 100 MiB. */
export const sendFileLimit = 104_857_600;
export const fileTooLarge = "O arquivo passa de 100 MB, o limite do envio seguro";

export const pad2 = (n: number) => String(n).padStart(2, "0");

export function localDateText(date: Date): string {
  return `${date.getFullYear()}-${pad2(date.getMonth() + 1)}-${pad2(date.getDate())}`;
}

/** The local calendar date `days` later, counted on the calendar so a summer-time change does not shift it. */
export function dateInDays(days: number, from: Date = new Date()): string {
  return localDateText(new Date(from.getFullYear(), from.getMonth(), from.getDate() + days));
}

/** 23:59:59.999 local time of a YYYY-MM-DD day, in UTC. */
export function endOfDayIso(day: string): string {
  const [y, m, d] = day.split("-").map(Number);
  return new Date(y, m - 1, d, 23, 59, 59, 999).toISOString();
}

function localDateTimeText(iso: string): string {
  const date = new Date(iso);
  return `${localDateText(date)}T${pad2(date.getHours())}:${pad2(date.getMinutes())}`;
}

export function parseRecipients(text: string): string[] {
  const seen = new Set<string>();
  for (const piece of text.split(/[\n\r,;]+/)) {
    const address = trimWhiteSpace(piece).toLowerCase();
    if (address) seen.add(address);
  }
  return [...seen];
}

export function newSendForm(now: Date = new Date()): SendForm {
  return {
    sendType: 0,
    name: "",
    text: "",
    hidden: false,
    filePath: null,
    password: "",
    maxAccess: "",
    availableUntil: dateInDays(7, now),
    hideEmail: false,
    disabled: false,
    notes: "",
    recipients: "",
    deliveryMode: "immediate",
    scheduledAt: "",
    recurringEvery: "weekly",
    kept: null,
  };
}

export function sendFormFrom(send: StoredSend): SendForm {
  const day = localDateText(new Date(availableUntil(send)));
  return {
    sendType: send.sendType === 1 ? 1 : 0,
    name: send.name,
    text: send.text?.text ?? "",
    hidden: send.text?.hidden ?? false,
    filePath: null,
    password: "",
    // A stored limit of 0 means none: the field shows it empty, as "no limit" is typed.
    maxAccess: send.maxAccessCount ? String(send.maxAccessCount) : "",
    availableUntil: day,
    hideEmail: send.hideEmail,
    disabled: send.disabled,
    notes: send.notes ?? "",
    recipients: send.recipients.join(", "),
    deliveryMode: send.recipients.length > 0 ? "keep" : "immediate",
    scheduledAt: send.delivery?.scheduledAt ? localDateTimeText(send.delivery.scheduledAt) : "",
    recurringEvery: send.delivery?.recurringEvery ?? "weekly",
    kept: { day, expirationDate: send.expirationDate, deletionDate: send.deletionDate },
  };
}

export type BuiltSend = { ok: true; input: SendInput } | { ok: false; error: string };

const fail = (error: string): BuiltSend => ({ ok: false, error });
const deliveryModes: readonly string[] = ["keep", "immediate", "scheduled", "recurring"];
const recurrences: readonly string[] = ["daily", "weekly", "monthly"];

/** The dates sent: the Send's own while its day is unchanged, else the end of the chosen day. */
function datesOf(form: SendForm): { expirationDate: string; deletionDate: string } {
  if (form.kept && form.kept.day === form.availableUntil) {
    return { expirationDate: form.kept.expirationDate ?? form.kept.deletionDate, deletionDate: form.kept.deletionDate };
  }
  const end = endOfDayIso(form.availableUntil);
  return { expirationDate: end, deletionDate: end };
}

function deliveryOf(form: SendForm, recipients: string[], keep: boolean): DeliveryInput | null {
  if (keep || recipients.length === 0) return null;
  const mode = form.deliveryMode === "keep" ? "immediate" : form.deliveryMode;
  return {
    mode,
    scheduledAt: mode === "immediate" ? null : new Date(form.scheduledAt).toISOString(),
    recurringEvery: mode === "recurring" ? form.recurringEvery : null,
  };
}

/** The form as `send_save` takes it, or the first failing rule's message. */
export function buildSendInput(form: SendForm, isNew: boolean, now: Date = new Date()): BuiltSend {
  const name = trimWhiteSpace(form.name);
  if (name === "") return fail("Dê um nome ao envio");
  if (scalarLength(name) > 255) return fail("O nome aceita até 255 caracteres");
  if (scalarLength(form.text) > 100_000) return fail("O texto aceita até 100.000 caracteres");
  if (scalarLength(form.password) > 255) return fail("O código de acesso aceita até 255 caracteres");
  const maxAccess = trimWhiteSpace(form.maxAccess);
  if (maxAccess !== "" && (!/^\d+$/.test(maxAccess) || Number(maxAccess) < 1)) return fail("O máximo de acessos precisa ser 1 ou mais");
  if (!/^\d{4}-\d{2}-\d{2}$/.test(form.availableUntil)) return fail("Escolha até quando o link fica disponível");
  if (scalarLength(form.notes) > 5000) return fail("As observações aceitam até 5.000 caracteres");
  const recipients = parseRecipients(form.recipients);
  const bad = recipients.find((address) => !validateInput(emailSchema, address).ok);
  if (bad !== undefined) return fail(`E-mail de destinatário inválido: ${bad}`);
  if (recipients.length > 50) return fail("Até 50 destinatários por envio");
  if (!deliveryModes.includes(form.deliveryMode) || !recurrences.includes(form.recurringEvery)) return fail("Escolha como enviar o e-mail");
  const dates = datesOf(form);
  if (Number.isNaN(Date.parse(dates.expirationDate)) || Date.parse(dates.expirationDate) <= now.getTime()) {
    return fail("A data precisa ser hoje ou no futuro");
  }
  const scheduled = form.deliveryMode === "scheduled" || form.deliveryMode === "recurring";
  if (recipients.length > 0 && scheduled && (form.scheduledAt === "" || Number.isNaN(Date.parse(form.scheduledAt)))) {
    return fail("Escolha quando enviar o e-mail");
  }
  if (isNew && form.sendType === 0 && trimWhiteSpace(form.text) === "") return fail("Escreva o texto que será compartilhado");
  if (isNew && form.sendType === 1 && !form.filePath) return fail("Escolha o arquivo");
  const notes = trimWhiteSpace(form.notes);
  const password = trimWhiteSpace(form.password);
  const keepDelivery = !isNew && form.deliveryMode === "keep";
  return {
    ok: true,
    input: {
      sendType: form.sendType,
      name,
      notes: notes === "" ? null : notes,
      text: form.sendType === 0 ? form.text : null,
      hidden: form.hidden,
      filePath: isNew && form.sendType === 1 ? form.filePath : null,
      password: password === "" ? null : password,
      maxAccessCount: maxAccess === "" ? null : Number(maxAccess),
      ...dates,
      disabled: form.disabled,
      hideEmail: form.hideEmail,
      recipients,
      keepDelivery,
      delivery: deliveryOf(form, recipients, keepDelivery),
    },
  };
}

/** The refusal of a chosen file over the limit, or null. */
export function fileLimitError(size: number): string | null {
  return size > sendFileLimit ? fileTooLarge : null;
}
