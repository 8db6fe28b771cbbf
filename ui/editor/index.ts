export { ItemEditor, type ItemEditorProps } from "./ItemEditor";
export { newItemTemplate, newItemTypeOrder, cleanItemData } from "./item-data";
