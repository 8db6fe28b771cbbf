// Stand-in for the item detail's identity field table, which the editor
// shares; kept here behind one import until the detail module provides it.

export const identityFieldOrder: readonly string[] = [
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
];

export const identityFieldLabels: Readonly<Record<string, string>> = {
  Title: "Tratamento",
  FirstName: "Nome",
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
