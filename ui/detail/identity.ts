/** The identity fields in the order the detail shows them and the editor edits them. */
export const identityFieldOrder = [
  "Title",
  "FirstName",
  "MiddleName",
  "LastName",
  "Company",
  "Email",
  "Phone",
  "Address1",
  "Address2",
  "Address3",
  "City",
  "State",
  "PostalCode",
  "Country",
  "Ssn",
  "Username",
  "PassportNumber",
  "LicenseNumber",
] as const;

export type IdentityField = (typeof identityFieldOrder)[number];

export const identityFieldLabels: Readonly<Record<IdentityField, string>> = {
  Title: "Tratamento",
  FirstName: "Primeiro nome",
  MiddleName: "Nome do meio",
  LastName: "Sobrenome",
  Company: "Empresa",
  Email: "E-mail",
  Phone: "Telefone",
  Address1: "Endereço",
  Address2: "Complemento",
  Address3: "Endereço (linha 3)",
  City: "Cidade",
  State: "Estado",
  PostalCode: "CEP",
  Country: "País",
  Ssn: "CPF",
  Username: "Usuário",
  PassportNumber: "Passaporte",
  LicenseNumber: "CNH",
};

/** The identity fields the native copy command knows by name. */
export const identityCopyKeys: Readonly<Partial<Record<IdentityField, string>>> = { Email: "email", Phone: "phone" };
