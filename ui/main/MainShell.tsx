import { useRef } from "react";
import { AccountView } from "../account";
import { AdminAudit } from "../admin/AdminAudit";
import { api } from "../api/api";
import { GeneratorView } from "../generator";
import { Banners, Button, LoadingState, Notice, usePointerOver, useToastPage } from "../kit";
import { useUnlockedLayoutEvents } from "./use-unlocked-events";
import { useRolesStore } from "../stores/roles";
import { unlockedSyncEnabled, useStatusStore, useAppStatus } from "../stores/status";
import { vaultStore, useVaultStore } from "../stores/vault";
import { AuthenticatorView } from "../totp";
import { RelogInDialog } from "../unlock/RelogInDialog";
import { ItemsHeader } from "../vault";
import { vaultLabel } from "./labels";
import { contentFor, type ContentKind } from "./nav";
import { MainFrame } from "./MainFrame";
import { useSearchKeys } from "./use-search-keys";
import { ConflictsView } from "../conflicts";
import { AdminMembers, AdminOverview, AdminPolicies, AdminRoles, AdminSso, AdminWorkspace } from "../admin";
import { isOwner } from "../stores/catalogue";
import { ItemsLayout } from "./views";
import { SettingsView } from "../settings";
import { SendsView } from "../sends";
import "./main.css";

export { lockVault } from "./Sidebar";
export { warmUnlockedLayout } from "./warm-up";

/** The unlocked window's frame: the sidebar, the banners and the content area. */
export function MainShell() {
  const status = useAppStatus();
  const syncEnabled = unlockedSyncEnabled(status);
  useUnlockedLayoutEvents(syncEnabled);
  useSearchKeys();
  const loaded = useVaultStore((s) => s.loaded);
  const error = useVaultStore((s) => s.error);
  const conflicts = useVaultStore((s) => s.conflicts);
  const update = useStatusStore((s) => s.update);
  const view = useVaultStore((s) => s.view);
  const roles = useRolesStore((s) => s.roles);
  const content = contentFor(view, roles);
  useToastPage(view);
  const column = useRef<HTMLElement>(null);
  const pointed = usePointerOver(column);

  return (
    <MainFrame
      screen="main"
      column={column}
      top={
        <>
          {/* The window's one heading; the views below bring their own second-level ones. */}
          <h1 className="ts-visually-hidden">{vaultLabel(status)}</h1>
          {view === "items" && <ItemsHeader />}
          <Banners
            update={update?.version ? { version: update.version, mandatory: update.mandatory } : null}
            syncState={status.sync?.state}
            conflicts={conflicts}
            onInstall={() => api.updatesInstall()}
            onResolve={() => vaultStore.getState().setView("conflicts")}
            renderRelogIn={(close) => <RelogInDialog open onClose={close} />}
            place={view}
            pointed={pointed}
          />
          {/* A failed reload keeps what is shown, an open editor with what was typed included. */}
          {error && <ReloadFailed error={error} />}
        </>
      }
    >
      {!loaded ? <LoadingState label="Abrindo o cofre" /> : <ContentView content={content} roles={roles} />}
    </MainFrame>
  );
}

function ReloadFailed({ error }: { error: string }) {
  return (
    <Notice tone="danger" role="alert" className="ts-main-error">
      <span>{error}</span>
      <Button type="button" variant="outline" size="sm" onClick={() => void vaultStore.getState().load()}>
        Tentar de novo
      </Button>
    </Notice>
  );
}

function ContentView({ content, roles }: { content: ContentKind; roles: readonly string[] }) {
  switch (content) {
    case "items":
      return <ItemsLayout />;
    case "authenticator":
      return <AuthenticatorView />;
    case "generator":
      return <GeneratorView />;
    case "settings":
      return <SettingsView />;
    case "conflicts":
      return <ConflictsView />;
    case "admin-overview":
      return <AdminOverview roles={roles} />;
    case "admin-members":
      return <AdminMembers owner={isOwner(roles)} />;
    case "admin-roles":
      return <AdminRoles />;
    case "admin-policies":
      return <AdminPolicies />;
    case "admin-sso":
      return <AdminSso />;
    case "admin-workspace":
      return <AdminWorkspace />;
    case "sends":
      return <SendsView />;
    case "account":
      return <AccountView />;
    case "admin-audit":
      return <AdminAudit />;
  }
}
