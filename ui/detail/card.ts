/** The card fields: their labels, which are secret, and the native copy command's name for them. */
export type CardField = "CardholderName" | "Brand" | "Number" | "Code" | "ExpMonth" | "ExpYear";

export interface CardFieldSpec {
  label: string;
  /** Masked until revealed, in the detail and the editor. */
  secret?: boolean;
  numeric?: boolean;
  placeholder?: string;
  copyKey?: string;
}

export const cardFields: Readonly<Record<CardField, CardFieldSpec>> = {
  CardholderName: { label: "Titular", copyKey: "cardholderName" },
  Brand: { label: "Bandeira" },
  Number: { label: "Número", secret: true, numeric: true, copyKey: "cardNumber" },
  Code: { label: "Código de segurança", secret: true, numeric: true, copyKey: "cardCode" },
  ExpMonth: { label: "Mês de validade", placeholder: "MM" },
  ExpYear: { label: "Ano de validade", placeholder: "AAAA" },
};

/** The order the editor edits them in. */
export const cardEditOrder: readonly CardField[] = ["CardholderName", "Brand", "Number", "Code", "ExpMonth", "ExpYear"];

/** The order the detail shows them in; "expiry" is the month and year as one row. */
export const cardDetailOrder: readonly (CardField | "expiry")[] = ["CardholderName", "Number", "Brand", "expiry", "Code"];
