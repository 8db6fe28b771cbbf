// Stand-in for the attachments block, swapped for the real panel on merge.
export interface AttachmentsPanelProps {
  itemId: string;
  /** The user may change the item. */
  canWrite: boolean;
  /** The item is in the trash. */
  deleted: boolean;
}

export function AttachmentsPanel(_props: AttachmentsPanelProps) {
  return null;
}
