import { describe, expect, it } from "vitest";
import type { CipherData } from "../api/types";
import { conflictDifferences } from "./differences";

const base: CipherData = {
  Type: 1,
  Name: "Banco",
  Notes: "agência 1234",
  Favorite: false,
  Login: { Username: "ana", Password: "s3nh@", Uris: [{ Uri: "https://banco.com.br", Match: null }], Totp: null },
  Fields: [{ Name: "PIN", Value: "1234", Type: 1 }],
};

const card = { CardholderName: "Ana", Number: "4111111111111111", ExpMonth: "12", ExpYear: "2030" };

describe("conflictDifferences", () => {
  it.each<[string, CipherData, CipherData, string[]]>([
    ["equal versions", base, { ...base }, []],
    ["only the favourite mark", base, { ...base, Favorite: true }, []],
    ["only the TOTP and the type", base, { ...base, Type: 2, Login: { ...(base.Login as object), Totp: "otpauth://totp/x?secret=AA" } }, []],
    ["the name", base, { ...base, Name: "Banco 2" }, ["nome"]],
    [
      "password and one site",
      base,
      { ...base, Login: { ...(base.Login as object), Password: "outra", Uris: [{ Uri: "https://b.com", Match: null }] } },
      ["senha", "sites"],
    ],
    [
      "the same sites in another order",
      { ...base, Login: { Uris: [{ Uri: "https://a.com" }, { Uri: "https://b.com" }] } },
      { ...base, Login: { Uris: [{ Uri: "https://b.com" }, { Uri: "https://a.com" }] } },
      ["sites"],
    ],
    [
      "card members in another order",
      { ...base, Type: 3, Card: card },
      { ...base, Type: 3, Card: { Number: card.Number, CardholderName: card.CardholderName, ExpMonth: "12", ExpYear: "2030" } },
      ["cartão"],
    ],
    ["null notes against empty notes", { ...base, Notes: null }, { ...base, Notes: "" }, []],
    ["absent notes against empty notes", { Type: 2, Name: "N" }, { Type: 2, Name: "N", Notes: "" }, []],
    ["no login against an empty user name", { Type: 1, Name: "X" }, { Type: 1, Name: "X", Login: { Username: "" } }, []],
    [
      "no login against a login with empty parts",
      { Type: 1, Name: "X" },
      { Type: 1, Name: "X", Login: { Username: null, Password: "", Uris: [] } },
      [],
    ],
    ["a user name against none", base, { ...base, Login: { ...(base.Login as object), Username: null } }, ["usuário"]],
    ["no card against an empty card", { Type: 3, Name: "C" }, { Type: 3, Name: "C", Card: {} }, []],
    ["an identity field", { ...base, Identity: { FirstName: "Ana" } }, { ...base, Identity: { FirstName: "Ana", LastName: "Lima" } }, ["identidade"]],
    ["no fields against an empty list", { Type: 2, Name: "N" }, { Type: 2, Name: "N", Fields: [] }, []],
    [
      "every compared part, in order",
      base,
      {
        Type: 1,
        Name: "Outro",
        Notes: "x",
        Login: { Username: "bia", Password: "p", Uris: [] },
        Card: card,
        Identity: { FirstName: "Bia" },
        Fields: [],
      },
      ["nome", "usuário", "senha", "notas", "sites", "cartão", "identidade", "campos personalizados"],
    ],
  ])("%s", (_case, local, server, expected) => {
    expect(conflictDifferences(local, server)).toEqual(expected);
  });
});
