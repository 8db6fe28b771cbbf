import { Fragment, type ChangeEvent } from "react";
import { Button, Icon, TextInput, ThemeToggle, cx } from "../kit";
import { saveTheme } from "../shared/save-setting";
import { SEARCH_BOX_ID } from "../stores/events";
import { statusStore, unlockedSyncEnabled, useStatusStore } from "../stores/status";
import { useVaultStore, vaultStore } from "../stores/vault";
import { breadcrumbPath } from "./filters";
import { filterCrumb } from "./list-view";

function newItem() {
  const store = vaultStore.getState();
  store.select(null);
  store.edit("new");
}

function onSearchTyped(event: ChangeEvent<HTMLInputElement>) {
  const field = event.target;
  // A field the user empties by editing has the engine repaint the whole
  // window at the next key typed into it; one a script empties does not. So
  // an emptied field is emptied again by a script, outside a composition,
  // which a new value would cut short.
  if (field.value === "" && !(event.nativeEvent as InputEvent).isComposing) {
    field.value = " ";
    field.value = "";
  }
  vaultStore.getState().setSearch(field.value, true);
}

/** The bar over the items view: where the list stands, the search, sync, theme and a new item. */
export function ItemsHeader() {
  const status = useStatusStore((s) => s.status);
  const folders = useVaultStore((s) => s.folders);
  const organizations = useVaultStore((s) => s.organizations);
  const collections = useVaultStore((s) => s.collections);
  const tree = useVaultStore((s) => s.tree);
  const mode = useVaultStore((s) => s.mode);
  const typeFilter = useVaultStore((s) => s.typeFilter);
  const search = useVaultStore((s) => s.typedSearch ?? s.search);

  const tail = filterCrumb(mode, typeFilter);
  const parts = ["Cofre", ...breadcrumbPath(tree, mode, folders, organizations, collections), ...(tail ? [tail] : [])];
  const syncing = status?.sync?.state === "syncing";

  return (
    <header className="ts-items-header">
      <nav aria-label="Trilha" className="ts-crumbs">
        {parts.map((part, index) => (
          <Fragment key={index}>
            {index > 0 && <Icon name="chevron-right" size={12} />}
            {index === parts.length - 1 ? <strong>{part}</strong> : <span>{part}</span>}
          </Fragment>
        ))}
      </nav>
      <div className="ts-items-search-box">
        <TextInput
          id={SEARCH_BOX_ID}
          type="search"
          className="ts-items-search"
          placeholder="Buscar itens, pastas e coleções"
          aria-label="Buscar itens, pastas e coleções"
          value={search}
          onChange={onSearchTyped}
        />
      </div>
      {unlockedSyncEnabled(status) && (
        <Button
          variant="ghost"
          size="icon"
          aria-label="Sincronizar agora"
          title="Sincronizar agora"
          onClick={() => void statusStore.getState().syncNow()}
        >
          <Icon name="refresh-cw" className={cx(syncing && "ts-spin")} />
        </Button>
      )}
      <ThemeToggle theme={status?.settings?.theme} onPick={saveTheme} />
      <Button onClick={newItem}>
        <Icon name="plus" size={14} /> Novo item
      </Button>
    </header>
  );
}
