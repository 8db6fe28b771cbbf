import type { AttachmentView } from "../api/types";

/** An attachment for tests; a synced, readable PDF unless changed. */
export function attachment(id: string, change: Partial<AttachmentView> = {}): AttachmentView {
  return {
    id,
    fileName: `${id}.pdf`,
    size: 2048,
    sizeName: "2.00 KB",
    state: "synced",
    error: null,
    offline: false,
    readable: true,
    ...change,
  };
}
