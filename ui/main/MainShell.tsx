import { useState } from "react";
import { api } from "../api/api";
import { errorMessage } from "../api/errors";
import type { AppStatus } from "../api/types";
import {
  Banners,
  Button,
  Dialog,
  DropdownMenu,
  Icon,
  LoadingState,
  ThemePicker,
  cx,
  formatRelativeTime,
  initials,
  notify,
  type MenuEntry,
} from "../kit";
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
      <main className="ts-main-column">
        {/* The window's one heading; the views below bring their own second-level ones. */}
        <h1 className="ts-visually-hidden">{vaultLabel(status)}</h1>
        <Banners
          update={update?.version ? { version: update.version, mandatory: update.mandatory } : null}
          syncState={status.sync?.state}
          conflicts={conflicts}
          onInstall={() => api.updatesInstall()}
          onResolve={() => vaultStore.getState().setView("conflicts")}
          renderRelogIn={(close) => <RelogInDialog open onClose={close} />}
        />
        <div className="ts-main-content">
          {!loaded ? (
            <LoadingState label="Abrindo o cofre" />
          ) : error ? (
            <p className="ts-main-error" role="alert">
              {error}
            </p>
          ) : (
            <p className="ts-main-empty">Selecione um item para ver os detalhes.</p>
          )}
        </div>
      </main>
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

  const [confirmOut, setConfirmOut] = useState(false);
  const [signingOut, setSigningOut] = useState(false);
  const signOut = async () => {
    setSigningOut(true);
    try {
      statusStore.getState().setStatus(await api.signOut());
      resetVaultSession();
      statusStore.getState().markLocked();
    } catch (failure) {
      notify.error(errorMessage(failure));
    } finally {
      setSigningOut(false);
      setConfirmOut(false);
    }
  };

  const openWeb = (page: string) => {
    api.openWeb(page).catch((failure) => notify.error(errorMessage(failure)));
  };
  const setView = vaultStore.getState().setView;
  const menu: MenuEntry[] = [
    {
      key: "who",
      render: (
        <div className="ts-menu-label">
          <strong>{who}</strong>
          {profile?.name && <div>{profile.email}</div>}
          <div>
            {vault} · {storageLabel(status)}
          </div>
        </div>
      ),
    },
    "separator",
    { key: "account", label: "Minha conta", icon: <Icon name="key" />, onSelect: () => setView("account") },
    { key: "settings", label: "Configurações", icon: <Icon name="settings" />, onSelect: () => setView("settings") },
    ...(account
      ? [
          { key: "sync", label: "Sincronizar agora", icon: <Icon name="refresh-cw" />, onSelect: () => void syncNow() },
          { key: "web", label: "Abrir o cofre web", icon: <Icon name="external-link" />, onSelect: () => openWeb("vault") },
        ]
      : []),
    "separator",
    { key: "theme", render: <ThemePicker theme={status.settings.theme} /> },
    "separator",
    { key: "lock", label: "Bloquear o cofre", icon: <Icon name="lock" />, onSelect: lock },
    { key: "out", label: "Sair", icon: <Icon name="log-out" />, danger: true, onSelect: () => setConfirmOut(true) },
  ];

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
        <DropdownMenu
          label="Conta e sessão"
          placement="top"
          entries={menu}
          trigger={(t) => (
            <button
              ref={t.ref}
              type="button"
              className="ts-nav-item"
              aria-haspopup="menu"
              aria-expanded={t.open}
              aria-controls={t.open ? t.menuId : undefined}
              aria-label={`Menu da conta de ${who || "usuário"}`}
              title={collapsed ? who : undefined}
              onClick={t.toggle}
            >
              <span className="ts-avatar" aria-hidden="true">
                {who ? initials(who) : "?"}
              </span>
              {!collapsed && (
                <span className="ts-sidebar-title-text">
                  <span className="ts-sidebar-account-name">{who}</span>
                  <span className="ts-sidebar-storage">{account ? "Conta Tessary" : storageLabel(status)}</span>
                </span>
              )}
              {!collapsed && <Icon name="chevrons-up-down" />}
            </button>
          )}
        />
        <Button type="button" variant="ghost" size="icon" aria-label="Bloquear" title="Bloquear" onClick={lock}>
          <Icon name="lock" />
        </Button>
      </div>
      <Dialog
        open={confirmOut}
        onClose={() => setConfirmOut(false)}
        title="Sair do cofre?"
        footer={
          <>
            <Button type="button" variant="outline" onClick={() => setConfirmOut(false)}>
              Cancelar
            </Button>
            <Button type="button" loading={signingOut} onClick={signOut}>
              Sair
            </Button>
          </>
        }
      >
        <p className="ts-dialog-text">
          {account
            ? "O cofre fecha e a sessão da Conta Tessary neste computador é encerrada. Os itens continuam salvos aqui; para sincronizar de novo, entre com a senha mestra."
            : "O cofre fecha e você volta à escolha de cofres. Os itens continuam salvos neste computador."}
        </p>
      </Dialog>
    </aside>
  );
}
