export { ExportImportPanel } from "./ExportImportPanel";
export {
  checkExport,
  exportDialogOptions,
  exportEnabled,
  exportExtension,
  exportFileName,
  exportFormats,
  importDialogOptions,
  importInput,
  importTarget,
  usableOrganizations,
  type ExportForm,
  type ExportFormatEntry,
  type ImportChoice,
  type ImportTarget,
} from "./rules";
