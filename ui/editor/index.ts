export { ItemEditor, type ItemEditorProps } from "./ItemEditor";
export { PlacementPicker, type PlacementPickerProps } from "./PlacementPicker";
export { newItemTemplate, newItemTypeOrder, cleanItemData, folderOptions, KEEP_COLLECTIONS, type FolderOption } from "./item-data";
