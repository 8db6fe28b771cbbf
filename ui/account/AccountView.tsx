import { Bell, Database, LifeBuoy, MonitorSmartphone, ShieldCheck, UserRound, type LucideIcon } from "lucide-react";
import { useState } from "react";
import { api } from "../api/api";
import type { ProfileView } from "../api/types";
import { Badge, Icon, ThemePicker, accountRoleLabel, cx, initials, useLoad } from "../kit";
import { saveTheme } from "../shared/save-setting";
import { unlockedProfile, useAppStatus } from "../stores/status";
import { DevicesPanel } from "./DevicesPanel";
import { AccountDataPanel, WebPageCard } from "./parts";
import { ProfilePanel } from "./ProfilePanel";
import { SecurityPanel } from "./SecurityPanel";
import "./account.css";

export type AccountTab = "profile" | "security" | "emergency" | "devices" | "notifications" | "data";

export const accountTabs: readonly { id: AccountTab; label: string; accountOnly: boolean; icon: LucideIcon }[] = [
  { id: "profile", label: "Perfil", accountOnly: false, icon: UserRound },
  { id: "security", label: "Segurança", accountOnly: false, icon: ShieldCheck },
  { id: "emergency", label: "Acesso de emergência", accountOnly: true, icon: LifeBuoy },
  { id: "devices", label: "Dispositivos", accountOnly: true, icon: MonitorSmartphone },
  { id: "notifications", label: "Notificações", accountOnly: true, icon: Bell },
  { id: "data", label: "Importar e exportar", accountOnly: false, icon: Database },
];

/** The account profile as the page knows it: still asked for, answered, or not to be had. */
export type AccountLoad = { state: "loading" } | { state: "failed" } | { state: "ready"; view: ProfileView };

/** The role line under the name: the account's role once known, else what kind of vault this is. */
export function roleLine(synced: boolean, load: AccountLoad): string {
  if (!synced) return "Cofre local";
  return load.state === "ready" ? accountRoleLabel(load.view) : "Conta Tessary";
}

function useAccountProfile(synced: boolean): [AccountLoad, (view: ProfileView) => void] {
  const profile = useLoad(() => api.accountProfile(), synced ? "account" : null);
  const load: AccountLoad =
    profile.data !== null ? { state: "ready", view: profile.data } : !synced || profile.error !== null ? { state: "failed" } : { state: "loading" };
  return [load, profile.set];
}

export function AccountView() {
  const status = useAppStatus();
  const profile = unlockedProfile(status);
  const synced = profile?.syncEnabled ?? false;
  const [load, setAccount] = useAccountProfile(synced);
  const [tab, setTab] = useState<AccountTab>("profile");
  if (!profile) return null;

  const account = load.state === "ready" ? load.view : null;
  const displayName = account?.name || profile.name || profile.email;
  const tabs = accountTabs.filter((t) => synced || !t.accountOnly);
  const shown = tabs.some((t) => t.id === tab) ? tab : "profile";

  return (
    <div className="ts-page ts-account">
      <section className="ts-account-header" aria-label="Seu perfil">
        <div className="ts-account-avatar" aria-hidden="true">
          {initials(displayName)}
        </div>
        <div className="ts-account-who">
          <h2 className="ts-page-heading">{displayName}</h2>
          <div className="ts-account-role">
            {profile.email} · {roleLine(synced, load)}
            {synced && load.state === "loading" && (
              <Badge tone="muted" role="status">
                <Icon name="loader-circle" className="ts-spin" size={12} />
                Consultando a conta…
              </Badge>
            )}
            {synced && load.state === "failed" && <Badge tone="muted">Sem conexão com a conta</Badge>}
          </div>
        </div>
        <ThemePicker theme={status.settings.theme} onPick={saveTheme} />
      </section>
      <div className="ts-account-body">
        <nav aria-label="Minha conta" className="ts-account-nav">
          {tabs.map(({ id, label, icon: TabIcon }) => (
            <button
              key={id}
              type="button"
              className={cx("ts-account-nav-item", id === shown && "ts-account-nav-active")}
              aria-current={id === shown ? "page" : undefined}
              onClick={() => setTab(id)}
            >
              <TabIcon size={16} aria-hidden />
              {label}
            </button>
          ))}
        </nav>
        <div className="ts-account-content">
          <TabContent tab={shown} account={account} synced={synced} onSaved={setAccount} />
        </div>
      </div>
    </div>
  );
}

/** The tabs the web vault holds: what each one's card says, and the page it opens. */
const webPageTabs: Partial<Record<AccountTab, { page: string; text: string }>> = {
  emergency: {
    page: "emergency",
    text: "Contatos de confiança que podem pedir acesso ao seu cofre depois de um prazo de espera. Configure pelo cofre web.",
  },
  notifications: {
    page: "notifications",
    text: "Quais avisos de segurança e do workspace chegam por e-mail. Configure pelo cofre web.",
  },
};

function TabContent({
  tab,
  account,
  synced,
  onSaved,
}: {
  tab: AccountTab;
  account: ProfileView | null;
  synced: boolean;
  onSaved: (view: ProfileView) => void;
}) {
  const web = webPageTabs[tab];
  const entry = accountTabs.find((t) => t.id === tab);
  if (web && entry) {
    const TabIcon = entry.icon;
    return <WebPageCard icon={<TabIcon size={18} aria-hidden />} title={entry.label} text={web.text} page={web.page} />;
  }
  switch (tab) {
    case "profile":
      return <ProfilePanel account={account} onSaved={onSaved} />;
    case "security":
      return <SecurityPanel synced={synced} />;
    case "devices":
      return <DevicesPanel />;
    case "data":
      return <AccountDataPanel />;
    default:
      return null;
  }
}
