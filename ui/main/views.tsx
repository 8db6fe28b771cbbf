import { FolderTree, ItemList } from "../vault";
import { useVaultStore } from "../stores/vault";
import { ItemDetailView } from "../detail";
import { ItemEditor } from "../editor";

/** The items view: folder tree, item list, and the editor or detail of one item. */
export function ItemsLayout() {
  const selectedId = useVaultStore((s) => s.selectedId);
  const editing = useVaultStore((s) => s.editing);
  return (
    <div className="ts-items-layout">
      <FolderTree />
      <ItemList />
      <section className="ts-detail-pane" aria-label="Detalhes do item">
        {/* A new target or a new item starts a fresh editor or detail, never one holding the last one's state. */}
        {editing !== null ? (
          <ItemEditor key={editing} target={editing} />
        ) : selectedId !== null ? (
          <ItemDetailView key={selectedId} id={selectedId} />
        ) : (
          <p className="ts-main-empty">Selecione um item para ver os detalhes.</p>
        )}
      </section>
    </div>
  );
}
