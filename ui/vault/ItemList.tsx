import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { flushSync } from "react-dom";
import type { ItemSummary } from "../api/types";
import { Badge, Icon, cx } from "../kit";
import { useVaultStore, vaultStore } from "../stores/vault";
import { ItemIcon } from "./ItemIcon";
import { shownItemsOf, useListInputs } from "./use-shown-items";
import { countLabel, emptyListMessage, listChips, syncStateLabels, typeLabel, type ChipKind } from "./list-view";
import { ColumnResizeHandle, useResizableColumn } from "./ResizableColumn";
import { itemsColumn } from "./column-width";
import { rowForKey, scrollToRow, virtualWindow } from "./virtual-window";
import "./vault.css";

export const ROW_HEIGHT = 52;
export const OVERSCAN = 6;
// Under a renderer without layout the list assumes a tall screen, so it is
// never short of rows.
const FALLBACK_VIEWPORT = 720;

// The list is never taller than the window, whose height costs no layout to read.
const windowHeight = () => (window.innerHeight > 0 ? window.innerHeight : FALLBACK_VIEWPORT);

export const itemRowId = (id: string) => `item-row-${id}`;

const ITEM_LIST_ID = "vault-items";

/** Gives the focus to the rows, when the list shows any. */
export function focusItemList(): void {
  document.getElementById(ITEM_LIST_ID)?.focus();
}

function clearChip(kind: ChipKind) {
  const store = vaultStore.getState();
  if (kind === "mode") store.setMode("all");
  else if (kind === "type") store.setTypeFilter(null);
  else store.setSearch("");
}

function showAll() {
  const store = vaultStore.getState();
  store.setMode("all");
  store.setTypeFilter(null);
  store.setSearch("");
}

/** One row of the list, placed at `index`. */
export const ItemRow = memo(function ItemRow({ item, index, current }: { item: ItemSummary; index: number; current: boolean }) {
  const badge = syncStateLabels[item.syncState];
  return (
    <div
      id={itemRowId(item.id)}
      role="option"
      aria-selected={current}
      className={cx("ts-item-row", current && "ts-item-row-current")}
      style={{ top: index * ROW_HEIGHT, height: ROW_HEIGHT }}
      onClick={() => vaultStore.getState().select(item.id)}
    >
      <ItemIcon type={item.cipherType} name={item.name} host={item.host} />
      <span className="ts-item-text">
        <span className="ts-item-name">
          <span className="ts-item-name-text">{item.name}</span>
          {item.favorite && (
            <span className="ts-item-star" role="img" aria-label="Favorito">
              ★
            </span>
          )}
        </span>
        <span className="ts-item-sub">{item.subtitle ?? typeLabel(item.cipherType)}</span>
      </span>
      {item.hasTotp && (
        <span className="ts-item-totp" role="img" aria-label="Tem código 2FA">
          <Icon name="shield-check" size={14} />
        </span>
      )}
      {badge &&
        (item.syncState === "conflict" ? (
          <Badge tone="danger">Conflito</Badge>
        ) : (
          <Badge tone="muted" title={badge}>
            •
          </Badge>
        ))}
    </div>
  );
});

/** The middle column: chips, count and the shown items, drawing only the rows in view. */
export function ItemList() {
  // The same inputs the shown items are made of, for the empty message and the scroll reset.
  const inputs = useListInputs();
  const { items, folders, tree, mode, typeFilter, search } = inputs;
  const selectedId = useVaultStore((s) => s.selectedId);
  const column = useResizableColumn(itemsColumn);

  const shown = shownItemsOf(inputs);
  const filters = { mode, typeFilter, search };
  const chips = listChips(filters);
  const empty = shown.length === 0 ? emptyListMessage(0, items, folders, tree, filters) : null;

  const viewport = useRef<HTMLDivElement>(null);
  const [scrollTop, setScrollTop] = useState(0);
  // The rows are drawn for the window's height until the list is measured,
  // and then for the tallest the list has been: a list shorter than what is
  // drawn keeps a few rows below its edge rather than being drawn again in
  // the frame that measured it. The keys page by the list's own height.
  const [drawnHeight, setDrawnHeight] = useState(windowHeight);
  const viewHeight = useRef(drawnHeight);

  const listShown = empty === null;
  useLayoutEffect(() => {
    const element = viewport.current;
    if (!element) return;
    const measure = () => {
      viewHeight.current = element.clientHeight > 0 ? element.clientHeight : FALLBACK_VIEWPORT;
      setDrawnHeight((drawn) => Math.max(drawn, viewHeight.current));
    };
    if (typeof ResizeObserver === "undefined") return measure();
    // The observer's first report comes after the frame's layout and before
    // its paint, where the height costs nothing to read; read here, it would
    // lay the whole screen out before its first frame. Any rows it calls for
    // are in that same frame.
    const observer = new ResizeObserver(() => flushSync(measure));
    observer.observe(element);
    return () => observer.disconnect();
  }, [listShown]);

  // The offset is read once per frame, at its start, and the rows are swapped
  // right after, in the same frame: the one layout the frame does anyway then
  // places them. A render left to a later task would swap them after the
  // paint, and the next frame's first read of the offset would have to lay
  // the list out again before its own layout.
  const scrollFrame = useRef<number | null>(null);
  // Whether the element may be off its top: set by every scroll at once, and
  // cleared once the frame's read finds it at the top.
  const scrolled = useRef(false);
  const onScroll = useCallback(() => {
    scrolled.current = true;
    if (scrollFrame.current !== null) return;
    scrollFrame.current = requestAnimationFrame(() => {
      scrollFrame.current = null;
      const element = viewport.current;
      if (!element) return;
      const top = element.scrollTop;
      scrolled.current = top !== 0;
      flushSync(() => setScrollTop(top));
    });
  }, []);
  useEffect(
    () => () => {
      if (scrollFrame.current !== null) cancelAnimationFrame(scrollFrame.current);
    },
    [],
  );

  // A new filter starts the list from the top: the offset at once, while
  // rendering, and the element's scroll once the new rows are in.
  const filter = [tree, mode, typeFilter, search] as const;
  const [filterShown, setFilterShown] = useState(filter);
  if (filter.some((part, i) => !Object.is(part, filterShown[i]))) {
    setFilterShown(filter);
    setScrollTop(0);
  }
  // Only where the element has left its top since: the write lays the whole
  // screen out at once, and a new element or one never scrolled is at the top
  // already.
  useLayoutEffect(() => {
    if (scrolled.current && viewport.current) {
      viewport.current.scrollTop = 0;
      scrolled.current = false;
    }
  }, [tree, mode, typeFilter, search]);

  // Only the selected row's place is needed: found when the list or the
  // selection changes, rather than every item indexed for each new list.
  const currentIndex = useMemo(() => (selectedId != null ? shown.findIndex((item) => item.id === selectedId) : -1), [shown, selectedId]);

  const onKeyDown = useCallback(
    (event: KeyboardEvent<HTMLDivElement>) => {
      const pageRows = Math.max(1, Math.floor(viewHeight.current / ROW_HEIGHT) - 1);
      const next = rowForKey(event.key, currentIndex, shown.length, pageRows);
      if (next === null) return;
      event.preventDefault();
      vaultStore.getState().select(shown[next].id);
      const top = scrollToRow(next, scrollTop, viewHeight.current, ROW_HEIGHT);
      if (top !== scrollTop) {
        if (viewport.current) viewport.current.scrollTop = top;
        scrolled.current = top !== 0;
        setScrollTop(top);
      }
    },
    [currentIndex, shown, scrollTop],
  );

  const { start, end } = virtualWindow(scrollTop, drawnHeight, ROW_HEIGHT, shown.length, OVERSCAN);
  const rows = [];
  for (let index = start; index < end; index += 1) {
    const item = shown[index];
    rows.push(<ItemRow key={item.id} item={item} index={index} current={item.id === selectedId} />);
  }

  return (
    <section className="ts-item-list" aria-label="Lista de itens" {...column.region}>
      {chips.length > 0 && (
        <div className="ts-item-chips">
          {chips.map((chip) => (
            <button
              key={chip.kind}
              type="button"
              className="ts-chip ts-chip-active"
              title="Remover filtro"
              aria-label={`Remover filtro ${chip.label}`}
              onClick={() => clearChip(chip.kind)}
            >
              <span className="ts-chip-label">{chip.label}</span>
              <Icon name="x" size={12} />
            </button>
          ))}
        </div>
      )}
      <div className="ts-item-count" aria-live="polite">
        {countLabel(shown.length)}
      </div>
      {empty ? (
        <div className="ts-item-empty">
          <p>{empty.text}</p>
          {empty.showAll && (
            <button type="button" className="ts-btn ts-btn-outline ts-btn-sm" onClick={showAll}>
              Mostrar todos os itens
            </button>
          )}
        </div>
      ) : (
        <div
          ref={viewport}
          id={ITEM_LIST_ID}
          className="ts-item-viewport"
          role="listbox"
          aria-label="Itens"
          tabIndex={0}
          aria-activedescendant={currentIndex >= start && currentIndex < end ? itemRowId(shown[currentIndex].id) : undefined}
          onScroll={onScroll}
          onKeyDown={onKeyDown}
        >
          <div className="ts-item-spacer" style={{ height: shown.length * ROW_HEIGHT }}>
            {rows}
          </div>
        </div>
      )}
      <ColumnResizeHandle label="Largura da lista de itens" column={column} />
    </section>
  );
}
