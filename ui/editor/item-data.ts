import type { CipherData, ItemDetail, ItemInput } from "../api/types";
import { KEEP_COLLECTIONS, type Placement } from "../shared/PlacementPicker";

/** The types a new item can be given, in the order the type select offers them. */
export const newItemTypeOrder: readonly number[] = [1, 3, 4, 2];

export interface UriEntry {
  Uri: string | null;
  Match: number | null;
  [key: string]: unknown;
}

export interface CustomField {
  Name: string | null;
  Value: string | null;
  Type: number;
  LinkedId: number | null;
  [key: string]: unknown;
}

export const emptyUri = (): UriEntry => ({ Uri: "", Match: null });
export const emptyField = (): CustomField => ({ Name: "", Value: "", Type: 0, LinkedId: null });

/** A blank payload of the type; an unknown type is an authenticator. */
export function newItemTemplate(type: number): CipherData {
  const base: CipherData = {
    Type: type,
    Name: "",
    Notes: null,
    Favorite: false,
    Reprompt: 0,
    Fields: [],
    PasswordHistory: [],
  };
  switch (type) {
    case 1:
      return { ...base, Login: { Username: "", Password: "", Totp: "", Uris: [emptyUri()] } };
    case 2:
      return { ...base, SecureNote: { Type: 0 } };
    case 3:
      return { ...base, Card: { CardholderName: "", Brand: "", Number: "", ExpMonth: "", ExpYear: "", Code: "" } };
    case 4:
      return { ...base, Identity: {} };
    default:
      return {
        ...base,
        Authenticator: { Totp: "", Issuer: "", AccountName: "", Algorithm: "SHA1", Digits: 6, Period: 30 },
      };
  }
}

/** The type to start with for an editing target: "new" is a login, "new:" and a number that type. */
export function newTargetType(target: string): number | null {
  if (target === "new") return 1;
  if (!target.startsWith("new:")) return null;
  const type = Number(target.slice(4));
  return Number.isInteger(type) ? type : 1;
}

const blank = (text: unknown) => typeof text !== "string" || text.trim() === "";
const asList = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);
const asRecord = (value: unknown): Record<string, unknown> | null =>
  value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : null;

/**
 * A deep copy without the empty rows the form always offers: sites with a blank
 * address and custom fields whose name and value are both blank. Kept entries
 * stay as typed.
 */
export function cleanItemData(data: CipherData): CipherData {
  const copy = JSON.parse(JSON.stringify(data)) as CipherData;
  const login = asRecord(copy.Login);
  if (login) login.Uris = asList<UriEntry>(login.Uris).filter((entry) => !blank(asRecord(entry)?.Uri));
  copy.Fields = asList<CustomField>(copy.Fields).filter((field) => {
    const f = asRecord(field);
    return !!f && (!blank(f.Name) || !blank(f.Value));
  });
  return copy;
}

/** Where an existing item lies now: what locks its organization and tells whether a save moves it. */
export interface StoredPlacement {
  organizationId: string | null;
  collectionIds: string[];
  attachments: number;
}

export function storedPlacement(item: ItemDetail): StoredPlacement {
  return {
    organizationId: item.organizationId ?? null,
    collectionIds: [...(item.collectionIds ?? [])],
    attachments: item.attachmentsCount ?? 0,
  };
}

/** The placement an existing item opens with; several collections open as the keep choice. */
export function placementOfItem(item: ItemDetail): Placement {
  const collections = item.collectionIds ?? [];
  return {
    folderId: item.folderId ?? null,
    organizationId: item.organizationId ?? null,
    collectionId: collections.length > 1 ? KEEP_COLLECTIONS : (collections[0] ?? null),
  };
}

/** The loaded payload ready for the form: a login always has at least one site field. */
export function editableData(data: CipherData): CipherData {
  const copy = JSON.parse(JSON.stringify(data)) as CipherData;
  const login = asRecord(copy.Login);
  if (login && asList(login.Uris).length === 0) login.Uris = [emptyUri()];
  return copy;
}

/**
 * The input of a save. An existing item that stays where it is sends neither
 * organization nor collections, so the native side keeps them.
 */
export function saveInput(data: CipherData, placement: Placement, stored: StoredPlacement | null, isNew: boolean): ItemInput {
  const organizationId = placement.organizationId ?? null;
  const collectionIds =
    placement.collectionId === KEEP_COLLECTIONS
      ? [...(stored?.collectionIds ?? [])]
      : organizationId && placement.collectionId
        ? [placement.collectionId]
        : [];
  const sameCollections =
    !!stored && collectionIds.length === stored.collectionIds.length && collectionIds.every((id) => stored.collectionIds.includes(id));
  const relocate = !isNew && !!stored && (organizationId !== stored.organizationId || !sameCollections);
  const input: ItemInput = { folderId: placement.folderId ?? null, relocate, data };
  if (isNew || relocate) {
    input.organizationId = organizationId;
    input.collectionIds = collectionIds;
  }
  return input;
}
