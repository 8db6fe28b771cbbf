// Views of neighbouring folders, reached through this one file so the shell
// builds on its own. Each stand-in keeps the real component's name and props.

export function ItemDetailView({ id }: { id: string }) {
  return <div data-slot="item-detail" data-id={id} />;
}

export function ItemEditor({ target }: { target: string }) {
  return <div data-slot="item-editor" data-target={target} />;
}

export function ConflictsView() {
  return <div data-slot="conflicts" />;
}

export function ExportImportPanel() {
  return <div data-slot="export-import" />;
}
