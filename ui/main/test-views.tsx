// Light stand-ins for the views the shell mounts, so its tests see which view
// shows (and when it is mounted afresh) without driving each view's commands.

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

export function AccountView() {
  return <div data-slot="account" />;
}
