export { ItemEditor, type ItemEditorProps } from "./ItemEditor";
export { PlacementPicker, type PlacementPickerProps, folderOptions, KEEP_COLLECTIONS, type FolderOption } from "../kit/PlacementPicker";
export { newItemTemplate, newItemTypeOrder, cleanItemData } from "./item-data";
