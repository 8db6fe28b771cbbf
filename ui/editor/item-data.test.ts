import { describe, expect, it } from "vitest";
import type { CipherData, FolderView, ItemDetail } from "../api/types";
import { buildFolderTree } from "../kit/folder-tree";
import { folderOptions, KEEP_COLLECTIONS, type Placement } from "../shared/PlacementPicker";
import {
  cleanItemData,
  editableData,
  newItemTemplate,
  newTargetType,
  placementOfItem,
  saveInput,
  storedPlacement,
  type StoredPlacement,
} from "./item-data";

const common = { Notes: null, Favorite: false, Reprompt: 0, Fields: [], PasswordHistory: [], Name: "" };

describe("newItemTemplate", () => {
  it.each([
    [1, { Login: { Username: "", Password: "", Totp: "", Uris: [{ Uri: "", Match: null }] } }],
    [2, { SecureNote: { Type: 0 } }],
    [3, { Card: { CardholderName: "", Brand: "", Number: "", ExpMonth: "", ExpYear: "", Code: "" } }],
    [4, { Identity: {} }],
    [5, { Authenticator: { Totp: "", Issuer: "", AccountName: "", Algorithm: "SHA1", Digits: 6, Period: 30 } }],
    [9, { Authenticator: { Totp: "", Issuer: "", AccountName: "", Algorithm: "SHA1", Digits: 6, Period: 30 } }],
  ])("type %i has exactly its own part", (type, own) => {
    expect(newItemTemplate(type)).toStrictEqual({ Type: type, ...common, ...own });
  });

  it("hands out fresh lists each time, so one form's edits never reach the next", () => {
    const first = newItemTemplate(1);
    (first.Login as { Uris: unknown[] }).Uris.push({ Uri: "x" });
    (first.Fields as unknown[]).push({});
    expect(newItemTemplate(1)).toMatchObject({ Fields: [], Login: { Uris: [{ Uri: "", Match: null }] } });
  });
});

describe("newTargetType", () => {
  it.each([
    ["new", 1],
    ["new:3", 3],
    ["new:5", 5],
    ["new:x", 1],
    ["0b9c-item", null],
  ])("%s → %s", (target, type) => expect(newTargetType(target)).toBe(type));
});

describe("cleanItemData", () => {
  const data = (change: Partial<CipherData>): CipherData => ({ Type: 1, Name: "n", ...change });

  it.each([
    [
      "drops blank sites, keeps the others untrimmed",
      data({ Login: { Uris: [{ Uri: "   ", Match: null }, { Uri: " a.com ", Match: 2 }, { Uri: null }, {}] } }),
      data({ Login: { Uris: [{ Uri: " a.com ", Match: 2 }] } }),
    ],
    ["a login without sites gets an empty list", data({ Login: { Username: "u" } }), data({ Login: { Username: "u", Uris: [] } })],
    [
      "drops fields with blank name and value, keeps a value-only or name-only one",
      data({
        Fields: [
          { Name: " ", Value: "\t", Type: 0, LinkedId: null },
          { Name: "", Value: "v", Type: 1, LinkedId: null },
          { Name: "n", Value: "", Type: 2, LinkedId: null },
          { Name: null, Value: null, Type: 0, LinkedId: null },
        ],
      }),
      data({
        Fields: [
          { Name: "", Value: "v", Type: 1, LinkedId: null },
          { Name: "n", Value: "", Type: 2, LinkedId: null },
        ],
      }),
    ],
    ["missing fields become an empty list", data({}), data({ Fields: [] })],
    ["a card has no sites added", data({ Type: 3, Card: { Number: "1" } }), data({ Type: 3, Card: { Number: "1" }, Fields: [] })],
  ])("%s", (_label, input, expected) => {
    expect(cleanItemData(input)).toStrictEqual({ Fields: [], ...expected });
  });

  it("leaves the edited payload untouched", () => {
    const input = data({ Login: { Uris: [{ Uri: "" }] }, Fields: [{ Name: "", Value: "" }] });
    const before = JSON.stringify(input);
    const out = cleanItemData(input);
    (out.Login as { Uris: unknown[] }).Uris.push({ Uri: "z" });
    expect(JSON.stringify(input)).toBe(before);
  });
});

describe("folderOptions", () => {
  const folder = (id: string, parentId: string | null = null): FolderView => ({
    id,
    name: id.toUpperCase(),
    parentId,
    collectionId: null,
    syncState: "synced",
  });

  it("flattens depth first with three non-breaking spaces per level", () => {
    const folders = [folder("a"), folder("b"), folder("a1", "a"), folder("a1x", "a1"), folder("b1", "b")];
    const nbsp = "\u00a0";
    expect(folderOptions(buildFolderTree(folders, null))).toStrictEqual([
      { id: "a", label: "A" },
      { id: "a1", label: `${nbsp.repeat(3)}A1` },
      { id: "a1x", label: `${nbsp.repeat(6)}A1X` },
      { id: "b", label: "B" },
      { id: "b1", label: `${nbsp.repeat(3)}B1` },
    ]);
  });

  it("starts at the given depth and gives nothing for no nodes", () => {
    expect(folderOptions(buildFolderTree([folder("a")], null), 1)).toStrictEqual([{ id: "a", label: "\u00a0\u00a0\u00a0A" }]);
    expect(folderOptions([])).toStrictEqual([]);
  });
});

const detail = (change: Partial<ItemDetail> = {}): ItemDetail => ({
  id: "i1",
  folderId: null,
  organizationId: null,
  collectionIds: [],
  revisionDate: "2026-01-01T00:00:00Z",
  createdAt: "2026-01-01T00:00:00Z",
  deletedDate: null,
  syncState: "synced",
  attachmentsCount: 0,
  canEdit: true,
  data: { Type: 1, Name: "n" },
  ...change,
});

describe("opening an existing item", () => {
  it.each([
    ["personal in a folder", detail({ folderId: "f" }), { folderId: "f", organizationId: null, collectionId: null }],
    ["one collection", detail({ organizationId: "o", collectionIds: ["c1"] }), { folderId: null, organizationId: "o", collectionId: "c1" }],
    [
      "several collections keep them",
      detail({ organizationId: "o", collectionIds: ["c1", "c2", "c3"] }),
      { folderId: null, organizationId: "o", collectionId: KEEP_COLLECTIONS },
    ],
  ])("%s", (_label, item, placement) => expect(placementOfItem(item)).toStrictEqual(placement));

  it.each([
    ["absent", { Type: 1, Name: "n", Login: { Username: "u" } }],
    ["null", { Type: 1, Name: "n", Login: { Username: "u", Uris: null } }],
    ["empty", { Type: 1, Name: "n", Login: { Username: "u", Uris: [] } }],
  ])("a login with %s sites gets one empty site field", (_label, data) => {
    expect(editableData(data)).toStrictEqual({ Type: 1, Name: "n", Login: { Username: "u", Uris: [{ Uri: "", Match: null }] } });
  });

  it("a login with sites and other types stay as loaded", () => {
    const login = { Type: 1, Name: "n", Login: { Uris: [{ Uri: "a", Match: 1 }] } };
    expect(editableData(login)).toStrictEqual(login);
    expect(editableData({ Type: 3, Name: "c", Card: {} })).toStrictEqual({ Type: 3, Name: "c", Card: {} });
  });
});

describe("saveInput", () => {
  const data: CipherData = { Type: 1, Name: "n" };
  const place = (organizationId: string | null, collectionId: string | null, folderId: string | null = null): Placement => ({
    organizationId,
    collectionId,
    folderId,
  });
  const personal: StoredPlacement = storedPlacement(detail());
  const inThree: StoredPlacement = storedPlacement(detail({ organizationId: "o", collectionIds: ["c1", "c2", "c3"] }));
  const inOne: StoredPlacement = storedPlacement(detail({ organizationId: "o", collectionIds: ["c1"] }));

  it.each([
    [
      "a new personal item sends an empty organization and collections",
      place(null, null, "f"),
      null,
      true,
      { folderId: "f", organizationId: null, collectionIds: [], relocate: false, data },
    ],
    [
      "a new item in an organization without collection",
      place("o", null),
      null,
      true,
      { folderId: null, organizationId: "o", collectionIds: [], relocate: false, data },
    ],
    [
      "a new item in a collection",
      place("o", "c1", "cf"),
      null,
      true,
      { folderId: "cf", organizationId: "o", collectionIds: ["c1"], relocate: false, data },
    ],
    ["an unmoved personal item sends only the folder", place(null, null, "f2"), personal, false, { folderId: "f2", relocate: false, data }],
    [
      "a personal item moved into a collection",
      place("o", "c1"),
      personal,
      false,
      { folderId: null, organizationId: "o", collectionIds: ["c1"], relocate: true, data },
    ],
    ["keeping three collections is no move", place("o", KEEP_COLLECTIONS), inThree, false, { folderId: null, relocate: false, data }],
    [
      "one of three collections is a move",
      place("o", "c2"),
      inThree,
      false,
      { folderId: null, organizationId: "o", collectionIds: ["c2"], relocate: true, data },
    ],
    ["the same single collection is no move", place("o", "c1", "x"), inOne, false, { folderId: "x", relocate: false, data }],
    [
      "leaving the only collection is a move",
      place("o", null),
      inOne,
      false,
      { folderId: null, organizationId: "o", collectionIds: [], relocate: true, data },
    ],
  ])("%s", (_label, placement, stored, isNew, expected) => {
    expect(saveInput(data, placement, stored, isNew)).toStrictEqual(expected);
  });
});
