import { useState } from "react";
import { api } from "../api/api";
import { errorMessage } from "../api/errors";
import type { AppStatus } from "../api/types";
import { Banners, Button, Icon, LoadingState, cx, formatRelativeTime, notify } from "../kit";
import { useUnlockedLayoutEvents } from "../shell/use-events";
import { resetVaultSession } from "../stores/events";
import { statusStore, unlockedProfile, unlockedSyncEnabled, useStatusStore } from "../stores/status";
import { vaultStore, useVaultStore } from "../stores/vault";
import { RelogInDialog } from "../unlock/RelogInDialog";
import { readCollapsed, storageLabel, syncStatusLabel, vaultLabel, writeCollapsed } from "./labels";
import "./main.css";

/** Locks the vault and empties everything of it from the page. */
export async function lockVault(): Promise<void> {
  await api.lock();
  resetVaultSession();
  statusStore.getState().markLocked();
}

/** The unlocked window's frame: the sidebar, the banners and the content area. */
export function MainShell({ status }: { status: AppStatus }) {
  const syncEnabled = unlockedSyncEnabled(status);
  useUnlockedLayoutEvents(syncEnabled);
  const loaded = useVaultStore((s) => s.loaded);
  const error = useVaultStore((s) => s.error);
  const conflicts = useVaultStore((s) => s.conflicts);
  const update = useStatusStore((s) => s.update);

  return (
    <div className="ts-main" data-screen="main">
      <Sidebar status={status} />
      <div className="ts-main-column">
        <Banners
          update={update?.version ? { version: update.version, mandatory: update.mandatory } : null}
          syncState={status.sync?.state}
          conflicts={conflicts}
          onInstall={() => api.updatesInstall()}
          onResolve={() => vaultStore.getState().setView("conflicts")}
          renderRelogIn={(close) => <RelogInDialog open onClose={close} />}
        />
        <main className="ts-main-content" aria-label="Conteúdo">
          {!loaded ? (
            <LoadingState label="Abrindo o cofre" />
          ) : error ? (
            <p className="ts-main-error" role="alert">
              {error}
            </p>
          ) : (
            <p className="ts-main-empty">Selecione um item para ver os detalhes.</p>
          )}
        </main>
      </div>
    </div>
  );
}

function Sidebar({ status }: { status: AppStatus }) {
  const [collapsed, setCollapsed] = useState(readCollapsed);
  const profile = unlockedProfile(status);
  const account = profile?.syncEnabled ?? false;
  const vault = vaultLabel(status);
  const sync = status.sync;
  const syncing = sync?.state === "syncing";
  const syncText = sync
    ? syncStatusLabel(sync.state) + (sync.state === "ok" ? ` · ${formatRelativeTime(sync.lastSyncAt)}` : "")
    : "";
  const who = profile?.name || profile?.email || "";

  const syncNow = async () => {
    try {
      statusStore.getState().setSync(await api.syncNow());
    } catch (failure) {
      notify.error(errorMessage(failure));
      return;
    }
    await vaultStore.getState().load();
  };

  const toggle = () => {
    setCollapsed((c) => {
      writeCollapsed(!c);
      return !c;
    });
  };

  const lock = () => {
    lockVault().catch((failure) => notify.error(errorMessage(failure)));
  };

  return (
    <aside className={cx("ts-sidebar", collapsed && "ts-sidebar-collapsed")} aria-label="Menu lateral">
      <div className="ts-sidebar-title" title={collapsed ? vault : undefined}>
        <Icon name="shield-check" size={20} />
        {!collapsed && (
          <div className="ts-sidebar-title-text">
            <span className="ts-sidebar-vault">{vault}</span>
            <span className="ts-sidebar-storage">{storageLabel(status)}</span>
          </div>
        )}
      </div>
      <nav className="ts-sidebar-nav" aria-label="Principal" />
      <div className="ts-sidebar-footer">
        {account && (
          <button
            type="button"
            className="ts-nav-item"
            onClick={syncNow}
            title={collapsed ? syncText : undefined}
            aria-label={collapsed ? syncText : undefined}
          >
            <Icon name="refresh-cw" className={syncing ? "ts-spin" : undefined} />
            {!collapsed && <span>{syncText}</span>}
          </button>
        )}
        <button
          type="button"
          className="ts-nav-item"
          onClick={toggle}
          title={collapsed ? "Expandir menu" : undefined}
          aria-label={collapsed ? "Expandir menu" : undefined}
        >
          <Icon name={collapsed ? "panel-left-open" : "panel-left-close"} />
          {!collapsed && <span>Recolher menu</span>}
        </button>
      </div>
      <div className="ts-sidebar-account">
        {!collapsed && <span className="ts-sidebar-account-name">{who}</span>}
        <Button type="button" variant="ghost" size="icon" aria-label="Bloquear" title="Bloquear" onClick={lock}>
          <Icon name="lock" />
        </Button>
      </div>
    </aside>
  );
}
