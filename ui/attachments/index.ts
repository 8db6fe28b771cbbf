export { AttachmentsPanel, type AttachmentsPanelProps } from "./AttachmentsPanel";
export { attachmentStateLabels, addOutcome, deleteWarning, type AddOutcome, type AttachmentState } from "./states";
