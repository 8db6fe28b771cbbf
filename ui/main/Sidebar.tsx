import { Globe, PanelLeftClose, PanelLeftOpen, RefreshCw, UserRound } from "lucide-react";
import { useState } from "react";
import { api } from "../api/api";
import {
  Button,
  Dialog,
  DropdownMenu,
  Icon,
  ThemePicker,
  cx,
  formatRelativeTime,
  initials,
  useRovingFocus,
  type MenuEntry,
  useAction,
  notifyFailure,
} from "../kit";
import { saveTheme } from "../shared/save-setting";
import { resetVaultSession } from "../stores/events";
import { useRolesStore } from "../stores/roles";
import { useSendsStore } from "../stores/sends";
import { statusStore, unlockedProfile, useAppStatus } from "../stores/status";
import { useVaultStore, vaultStore, type VaultView } from "../stores/vault";
import { readCollapsed, storageLabel, syncStatusLabel, vaultLabel, writeCollapsed } from "./labels";
import { adminNavFor } from "../shared/admin-nav";
import { isListEntryActive, listEntries, toolIcons, typeEntries, type ListEntry } from "./nav";
import { NavItem, NavSectionLabel } from "./NavItem";

/** Locks the vault and empties everything of it from the page. */
export async function lockVault(): Promise<void> {
  await api.lock();
  resetVaultSession();
  statusStore.getState().markLocked();
}

function openWeb(page: "help" | "vault") {
  api.openWeb(page).catch((failure) => notifyFailure("abrir a página no navegador", failure));
}

function lock() {
  lockVault().catch((failure) => notifyFailure("bloquear o cofre", failure));
}

function openList(entry: ListEntry) {
  const store = vaultStore.getState();
  // These entries name the whole vault, whatever node the tree was on.
  if (entry.mode === "all" || entry.mode === "favorites") store.setTree({ type: "all" });
  store.setMode(entry.mode);
  store.setTypeFilter(entry.type);
}

const setView = (view: VaultView) => vaultStore.getState().setView(view);

/** The window's navigation: lists and types, tools, administration, settings and help, sync, collapse and the account. */
export function Sidebar() {
  const status = useAppStatus();
  const [collapsed, setCollapsed] = useState(readCollapsed);
  const view = useVaultStore((s) => s.view);
  const mode = useVaultStore((s) => s.mode);
  const typeFilter = useVaultStore((s) => s.typeFilter);
  const conflicts = useVaultStore((s) => s.conflicts);
  const sendCount = useSendsStore((s) => s.sends.length);
  const roles = useRolesStore((s) => s.roles);
  // Two Tab stops for the whole sidebar, the navigation and the rows under it,
  // so Tab reaches the items view at once. The navigation scrolls: it keeps a
  // stop of its own, or the keyboard could not scroll it.
  const { setGroup: setNavGroup, onKeyDown: navKeys, onFocus: navFocus } = useRovingFocus<HTMLElement>();
  const { setGroup: setBottomGroup, onKeyDown: bottomKeys, onFocus: bottomFocus } = useRovingFocus<HTMLDivElement>();

  const profile = unlockedProfile(status);
  const account = profile?.syncEnabled ?? false;
  const vault = vaultLabel(status);
  const storage = storageLabel(status);
  const sync = status.sync;
  const syncText = sync ? syncStatusLabel(sync.state) + (sync.state === "ok" ? ` · ${formatRelativeTime(sync.lastSyncAt)}` : "") : "";
  const who = profile?.name || profile?.email || "";
  // A local vault loads no roles, but roles left from elsewhere must not open the console either.
  const admin = account ? adminNavFor(roles) : [];
  const listState = { view, mode, typeFilter };

  const toggle = () => {
    setCollapsed((c) => {
      writeCollapsed(!c);
      return !c;
    });
  };

  const [confirmOut, setConfirmOut] = useState(false);
  const { busy: signingOut, run } = useAction({ toast: "sair da conta" });
  const signOut = async () => {
    await run(async () => {
      statusStore.getState().setStatus(await api.signOut());
      resetVaultSession();
      statusStore.getState().markLocked();
    });
    setConfirmOut(false);
  };

  const menu: MenuEntry[] = [
    {
      key: "who",
      render: (
        <div className="ts-menu-label">
          <strong>{who}</strong>
          {profile?.name && <div>{profile.email}</div>}
          <div>
            {vault} · {storage}
          </div>
        </div>
      ),
    },
    "separator",
    { key: "account", label: "Minha conta", icon: <UserRound size={16} aria-hidden />, onSelect: () => setView("account") },
    { key: "settings", label: "Configurações", icon: <Icon name="settings" />, onSelect: () => setView("settings") },
    ...(account
      ? [
          { key: "sync", label: "Sincronizar agora", icon: <Icon name="refresh-cw" />, onSelect: () => void statusStore.getState().syncNow() },
          { key: "web", label: "Abrir o cofre web", icon: <Globe size={16} aria-hidden />, onSelect: () => openWeb("vault") },
        ]
      : []),
    "separator",
    { key: "theme", render: <ThemePicker theme={status.settings.theme} onPick={saveTheme} /> },
    "separator",
    { key: "lock", label: "Bloquear o cofre", icon: <Icon name="lock" />, onSelect: lock },
    { key: "out", label: "Sair", icon: <Icon name="log-out" />, danger: true, onSelect: () => setConfirmOut(true) },
  ];

  const listItem = (entry: ListEntry) => (
    <NavItem
      key={entry.label}
      icon={entry.icon}
      label={entry.label}
      active={isListEntryActive(entry, listState)}
      collapsed={collapsed}
      onClick={() => openList(entry)}
    />
  );
  const viewItem = (target: VaultView, label: string, icon: ListEntry["icon"], count?: number, countTone?: "danger" | "muted") => (
    <NavItem
      key={target}
      icon={icon}
      label={label}
      active={view === target}
      count={count}
      countTone={countTone}
      collapsed={collapsed}
      onClick={() => setView(target)}
    />
  );

  return (
    <aside className={cx("ts-sidebar", collapsed && "ts-sidebar-collapsed")} aria-label="Menu lateral">
      <div className="ts-sidebar-title" title={collapsed ? vault : undefined}>
        <Icon name="shield-check" size={20} />
        {!collapsed && (
          <div className="ts-sidebar-title-text">
            <span className="ts-sidebar-vault">{vault}</span>
            <span className="ts-sidebar-storage">{storage}</span>
          </div>
        )}
      </div>
      <nav ref={setNavGroup} className="ts-sidebar-nav" aria-label="Principal" onKeyDown={navKeys} onFocus={navFocus}>
        {listEntries.map(listItem)}
        <NavSectionLabel label="Tipos" collapsed={collapsed} />
        {typeEntries.map(listItem)}
        <NavSectionLabel label="Ferramentas" collapsed={collapsed} />
        {viewItem("authenticator", "Autenticador", toolIcons.authenticator)}
        {viewItem("generator", "Gerador de senhas", toolIcons.generator)}
        {viewItem("sends", "Envios seguros", toolIcons.sends, account ? sendCount : undefined, "muted")}
        {conflicts > 0 && viewItem("conflicts", "Conflitos", toolIcons.conflicts, conflicts, "danger")}
        {admin.length > 0 && (
          <>
            <NavSectionLabel label="Administração" collapsed={collapsed} />
            {admin.map((entry) => viewItem(entry.view, entry.label, entry.icon))}
            <NavSectionLabel label="App" collapsed={collapsed} />
          </>
        )}
        {viewItem("settings", "Configurações", toolIcons.settings)}
        <NavItem icon={toolIcons.help} label="Ajuda" collapsed={collapsed} onClick={() => openWeb("help")} />
      </nav>
      {/* Groups the footer and the account row for the keys only: it takes no part in the layout. */}
      <div ref={setBottomGroup} style={{ display: "contents" }} onKeyDown={bottomKeys} onFocus={bottomFocus}>
        <div className="ts-sidebar-footer">
          {account && (
            <NavItem
              icon={RefreshCw}
              iconClassName={sync?.state === "syncing" ? "ts-spin" : undefined}
              label={syncText}
              collapsed={collapsed}
              onClick={() => void statusStore.getState().syncNow()}
            />
          )}
          <NavItem
            icon={collapsed ? PanelLeftOpen : PanelLeftClose}
            label={collapsed ? "Expandir menu" : "Recolher menu"}
            collapsed={collapsed}
            onClick={toggle}
          />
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
                className={cx("ts-nav-item", (t.open || view === "account") && "ts-nav-item-active")}
                aria-haspopup="menu"
                aria-expanded={t.open}
                aria-controls={t.open ? t.menuId : undefined}
                aria-label={`Menu da conta de ${who || "usuário"}`}
                title={who || undefined}
                onClick={t.toggle}
              >
                <span className="ts-account-avatar" aria-hidden="true">
                  {who ? initials(who) : "?"}
                </span>
                {!collapsed && (
                  <span className="ts-sidebar-title-text">
                    <span className="ts-sidebar-account-name">{who}</span>
                    <span className="ts-sidebar-storage">{account ? "Conta Tessary" : storage}</span>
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
