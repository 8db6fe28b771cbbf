import { FolderTree, ItemList, useShownItems } from "../vault";
import { useVaultStore } from "../stores/vault";
import { ItemDetailView } from "../detail";
import { ItemEditor } from "../editor";

/** The items view: folder tree, item list, and the editor or detail of one item. */
export function ItemsLayout() {
  return (
    <div className="ts-items-layout">
      <FolderTree />
      <ItemList />
      <ItemPane />
    </div>
  );
}

// Its own component, so that a keystroke in the search renders the list and
// this pane, not the folder tree beside them.
function ItemPane() {
  const selectedId = useVaultStore((s) => s.selectedId);
  const editing = useVaultStore((s) => s.editing);
  // The selection outlives a search that hides it, but the detail shows only an item the list shows.
  const shown = useShownItems();
  const detailId = selectedId !== null && shown.some((item) => item.id === selectedId) ? selectedId : null;
  return (
    <section className="ts-detail-pane" aria-label="Detalhes do item">
      {/* A new target or a new item starts a fresh editor or detail, never one holding the last one's state. */}
      {editing !== null ? (
        <ItemEditor key={editing} target={editing} />
      ) : detailId !== null ? (
        <ItemDetailView key={detailId} id={detailId} />
      ) : (
        <p className="ts-main-empty">Selecione um item para ver os detalhes.</p>
      )}
    </section>
  );
}
