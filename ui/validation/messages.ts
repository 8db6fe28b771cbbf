import { z } from "zod";

// Every message the schema checker can produce by itself, in Portuguese. Rules
// with a message of their own never reach this map; everything else does, so
// no English text can show up in a form.

type Issue = z.core.$ZodRawIssue;

const sizeUnits: Record<string, [string, string]> = {
  string: ["caractere", "caracteres"],
  file: ["byte", "bytes"],
  array: ["item", "itens"],
  set: ["item", "itens"],
  map: ["entrada", "entradas"],
};

const formatNames: Record<string, string> = {
  email: "e-mail",
  url: "endereço",
  emoji: "emoji",
  uuid: "identificador",
  uuidv4: "identificador",
  uuidv6: "identificador",
  guid: "identificador",
  nanoid: "identificador",
  cuid: "identificador",
  cuid2: "identificador",
  ulid: "identificador",
  xid: "identificador",
  ksuid: "identificador",
  datetime: "data e hora",
  date: "data",
  time: "hora",
  duration: "duração",
  ipv4: "endereço IPv4",
  ipv6: "endereço IPv6",
  mac: "endereço MAC",
  cidrv4: "faixa IPv4",
  cidrv6: "faixa IPv6",
  base64: "texto em Base64",
  base64url: "texto em Base64",
  json_string: "texto JSON",
  e164: "número de telefone",
  currency_code: "código de moeda",
  credit_card: "número de cartão",
  iban: "IBAN",
  jwt: "token",
  template_literal: "valor",
  lowercase: "texto em minúsculas",
  uppercase: "texto em maiúsculas",
};

const typeNames: Record<string, string> = {
  string: "um texto",
  number: "um número",
  int: "um número inteiro",
  bigint: "um número inteiro",
  boolean: "sim ou não",
  date: "uma data",
  array: "uma lista",
  object: "um objeto",
  null: "nulo",
  undefined: "nada",
  symbol: "um símbolo",
  function: "uma função",
  map: "um mapa",
  set: "um conjunto",
  file: "um arquivo",
  nan: "um número",
};

function quoted(value: unknown): string {
  return typeof value === "string" ? `"${value}"` : String(value);
}

function size(origin: string | undefined, bound: number | bigint): string {
  const units = sizeUnits[origin ?? ""];
  if (!units) return String(bound);
  return `${bound} ${Number(bound) === 1 ? units[0] : units[1]}`;
}

function tooBig(issue: Extract<Issue, { code: "too_big" }>): string {
  const origin = issue.origin;
  if (origin === "string" || origin === "file" || origin === "array" || origin === "set" || origin === "map") {
    const noun = origin === "string" ? "Texto longo demais" : origin === "file" ? "Arquivo grande demais" : "Itens demais";
    if (issue.exact) return `${noun}: use exatamente ${size(origin, issue.maximum)}`;
    return `${noun}: no máximo ${size(origin, issue.inclusive ? issue.maximum : Number(issue.maximum) - 1)}`;
  }
  if (origin === "date") return `Data muito tarde: até ${String(issue.maximum)}`;
  return issue.inclusive ? `Número grande demais: no máximo ${issue.maximum}` : `Número grande demais: menor que ${issue.maximum}`;
}

function tooSmall(issue: Extract<Issue, { code: "too_small" }>): string {
  const origin = issue.origin;
  if (origin === "string" || origin === "file" || origin === "array" || origin === "set" || origin === "map") {
    if (Number(issue.minimum) === 1 && !issue.exact && issue.inclusive !== false) return "Preencha este campo";
    const noun = origin === "string" ? "Texto curto demais" : origin === "file" ? "Arquivo pequeno demais" : "Itens de menos";
    if (issue.exact) return `${noun}: use exatamente ${size(origin, issue.minimum)}`;
    return `${noun}: no mínimo ${size(origin, issue.inclusive === false ? Number(issue.minimum) + 1 : issue.minimum)}`;
  }
  if (origin === "date") return `Data muito cedo: a partir de ${String(issue.minimum)}`;
  return issue.inclusive === false ? `Número pequeno demais: maior que ${issue.minimum}` : `Número pequeno demais: no mínimo ${issue.minimum}`;
}

function invalidType(issue: Extract<Issue, { code: "invalid_type" }>): string {
  const input = issue.input;
  if (input === undefined || input === null) return "Preencha este campo";
  if (issue.expected === "int" && typeof input === "number" && Number.isFinite(input)) return "Use um número inteiro";
  if (issue.expected === "number" || issue.expected === "int" || issue.expected === "bigint") return "Informe um número";
  return `Valor inválido: era esperado ${typeNames[issue.expected] ?? "outro tipo de valor"}`;
}

function invalidFormat(issue: Extract<Issue, { code: "invalid_format" }>): string {
  const extra = issue as { prefix?: string; suffix?: string; includes?: string };
  switch (issue.format) {
    case "starts_with":
      return `Texto inválido: precisa começar com "${extra.prefix ?? ""}"`;
    case "ends_with":
      return `Texto inválido: precisa terminar com "${extra.suffix ?? ""}"`;
    case "includes":
      return `Texto inválido: precisa conter "${extra.includes ?? ""}"`;
    case "regex":
      return "Formato inválido";
    default:
      return `Formato inválido: informe ${formatNames[issue.format] ? `um(a) ${formatNames[issue.format]}` : "um valor válido"}`;
  }
}

/** The schema checker's generic messages, in Portuguese. */
export function ptBRErrorMap(issue: Issue): string {
  switch (issue.code) {
    case "invalid_type":
      return invalidType(issue);
    case "too_big":
      return tooBig(issue);
    case "too_small":
      return tooSmall(issue);
    case "invalid_format":
      return invalidFormat(issue);
    case "not_multiple_of":
      return `Número inválido: precisa ser múltiplo de ${issue.divisor}`;
    case "unrecognized_keys":
      return issue.keys.length === 1 ? `Campo desconhecido: ${issue.keys[0]}` : `Campos desconhecidos: ${issue.keys.join(", ")}`;
    case "invalid_key":
      return "Chave inválida";
    case "invalid_element":
      return "Valor inválido na lista";
    case "invalid_union":
      return "Valor inválido";
    case "invalid_value":
      if (issue.values.length === 1) return `Valor inválido: use ${quoted(issue.values[0])}`;
      return `Opção inválida: use ${issue.values.map(quoted).join(" | ")}`;
    case "custom":
      return "Valor inválido";
    default:
      return "Valor inválido";
  }
}

// Schemas built anywhere in the page speak Portuguese, whatever is imported first.
// jitless: the page's content-security policy forbids evaluated code, and
// the schema library's compiled fast path would probe for it.
z.config({ localeError: ptBRErrorMap, jitless: true });
