import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import type { FolderView, ItemSummary } from "../api/types";
import { ItemRow, ItemsHeader, buildFolderTree, countedIn, nodeCounts, visibleItems, type NodeCounts } from "../vault";
import { useTreeEditing } from "../vault/tree-editing";
import { FolderRow, type TreeView } from "../vault/tree-rows";
import { MainFrame } from "./MainFrame";
import { ItemsLayout } from "./views";
import { whenIdle } from "../kit/lazy";

// A few rows of each look the list draws: the row code's first run is then
// behind us too.
const sampleRows: ItemSummary[] = Array.from({ length: 12 }, (_, i) => ({
  id: `warm-${i}`,
  cipherType: (i % 4) + 1,
  name: `Item ${i}`,
  subtitle: i % 2 === 0 ? `usuario${i}@exemplo.com.br` : null,
  favorite: i % 3 === 0,
  reprompt: 0,
  folderId: null,
  organizationId: null,
  collectionIds: [],
  deleted: false,
  hasTotp: i % 2 === 1,
  host: null,
  syncState: i % 5 === 0 ? "conflict" : "synced",
  revisionDate: "",
  canEdit: true,
}));

const warmFolders: FolderView[] = Array.from({ length: 8 }, (_, i) => ({
  id: `warm-folder-${i}`,
  name: `Pasta ${i}`,
  parentId: null,
  collectionId: null,
  syncState: "synced",
}));

// The tree's counts and the list's picks loop over every item of the vault:
// run over a few thousand made-up ones, the engine has them compiled when the
// listing comes. These calls keep nothing.
function warmListCode(): NodeCounts {
  const items = Array.from({ length: 4000 }, (_, i) => ({
    ...sampleRows[i % sampleRows.length],
    id: `warm-${i}`,
    folderId: i % 3 === 0 ? null : warmFolders[i % warmFolders.length].id,
  }));
  visibleItems(items, warmFolders, { type: "all" }, "all", null, "");
  visibleItems(items, warmFolders, { type: "folder", folderId: warmFolders[1].id }, "all", null, "");
  return nodeCounts(items, warmFolders, countedIn("all", null));
}

// The store holds no folders here: the tree's rows are drawn from made-up ones.
function WarmFolderRows({ counts }: { counts: NodeCounts }) {
  const editing = useTreeEditing(() => undefined);
  const view: TreeView = {
    counts,
    isOpen: () => true,
    toggle: () => undefined,
    expand: () => undefined,
    highlighted: (selection) => selection.type === "folder" && selection.folderId === warmFolders[0].id,
    editing,
  };
  return (
    <ul className="ts-tree">
      {buildFolderTree(warmFolders, null).map((node) => (
        <FolderRow key={node.folder.id} node={node} place={null} view={view} />
      ))}
    </ul>
  );
}

function WarmLayout({ counts }: { counts: NodeCounts }) {
  return (
    <MainFrame screen="warm-up" top={<ItemsHeader />}>
      <ItemsLayout />
      <WarmFolderRows counts={counts} />
      <div role="listbox" className="ts-item-viewport">
        {sampleRows.map((item, index) => (
          <ItemRow key={item.id} item={item} index={index} current={index === 1} />
        ))}
      </div>
    </MainFrame>
  );
}

// The layout drawn once, out of sight and out of reach, and taken away in
// the same task.
function drawOnce(counts: NodeCounts): void {
  const host = document.createElement("div");
  host.setAttribute("aria-hidden", "true");
  host.inert = true;
  host.style.cssText = "position:fixed;left:-20000px;top:0;width:1280px;height:800px;visibility:hidden;contain:strict";
  document.body.append(host);
  const root = createRoot(host);
  try {
    flushSync(() => root.render(<WarmLayout counts={counts} />));
    host.getBoundingClientRect();
  } finally {
    root.unmount();
    host.remove();
  }
}

/**
 * Runs the unlocked layout's code once in idle time: the engine compiles code
 * on its first run and lays out the texts' fonts once, and that first time is
 * then spent while the user types the master password rather than between
 * the unlock and the rows. The loops and the drawing are two tasks in a row,
 * so a key typed meanwhile waits for one of them at most. Run on the unlock screen,
 * where the store holds no vault; again after a lock, as the engine may have
 * dropped code unused for long. Returns what cancels what has not run yet.
 */
export function warmUnlockedLayout(): () => void {
  let drawing: ReturnType<typeof setTimeout> | undefined;
  const stopLoops = whenIdle(() => {
    const counts = warmListCode();
    // The very next task, not another idle time: an idle time may come only
    // once the user has pressed "Desbloquear", and the drawing would then
    // run during the unlock it is meant to spare.
    drawing = setTimeout(() => drawOnce(counts), 0);
  });
  return () => {
    stopLoops();
    clearTimeout(drawing);
  };
}
