import type { CipherData, ItemDetail } from "../api/types";

/** An item as the native side answers it, with harmless defaults. */
export function detail(data: Partial<CipherData> & { Type: number }, change: Partial<ItemDetail> = {}): ItemDetail {
  return {
    id: "it1",
    folderId: null,
    organizationId: null,
    collectionIds: [],
    revisionDate: "2026-03-04T10:00:00Z",
    createdAt: "2026-01-02T09:00:00Z",
    deletedDate: null,
    syncState: "synced",
    attachmentsCount: 0,
    canEdit: true,
    ...change,
    data: { Name: "Item", Notes: null, Favorite: false, Fields: [], PasswordHistory: [], ...data },
  };
}

export const loginData = {
  Type: 1,
  Name: "Banco",
  Login: {
    Username: "ana@exemplo.com",
    Password: "Senha-Forte-123",
    Totp: "JBSWY3DPEHPK3PXP",
    Uris: [{ Uri: "https://www.banco.com.br/entrar" }, { Uri: "banco.app" }],
  },
};

export const noteData = { Type: 2, Name: "Nota", Notes: "linha 1\nlinha 2", SecureNote: { Type: 0 } };

export const cardData = {
  Type: 3,
  Name: "Cartão",
  Card: { CardholderName: "ANA S", Brand: "Visa", Number: "4111111111111111", ExpMonth: "07", ExpYear: "2029", Code: "123" },
};

export const identityData = {
  Type: 4,
  Name: "Eu",
  Identity: {
    LicenseNumber: "99",
    FirstName: "Ana",
    Email: "ana@exemplo.com",
    Phone: "+55 11 9999-0000",
    City: "Recife",
    Title: "Sra.",
    Ssn: "",
  },
};

export const authenticatorData = {
  Type: 5,
  Name: "GitHub",
  Authenticator: { Totp: "JBSWY3DPEHPK3PXP", Issuer: "GitHub", AccountName: "ana" },
};
