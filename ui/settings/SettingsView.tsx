import { useState } from "react";
import { TabPanel, Tabs } from "../kit";
import { ExportImportPanel } from "../transfer";
import { useAppStatus } from "../stores/status";
import { useVaultStore, type SettingsTab } from "../stores/vault";
import { AboutPanel } from "./AboutPanel";
import { GeneralSettings } from "./GeneralSettings";
import { LanServerSettings } from "./LanServerSettings";
import { settingsTabs } from "./rules";
import { StorageSettings } from "./StorageSettings";
import { SyncSettings } from "./SyncSettings";
import "./settings.css";

function TabContent({ tab }: { tab: SettingsTab }) {
  switch (tab) {
    case "general":
      return <GeneralSettings />;
    case "sync":
      return <SyncSettings />;
    case "storage":
      return <StorageSettings />;
    case "server":
      return <LanServerSettings />;
    case "data":
      return <ExportImportPanel />;
    case "about":
      return <AboutPanel />;
  }
}

/** The settings page: its tabs, starting on the one asked for by `openSettings`, else "general". */
export function SettingsView() {
  const status = useAppStatus();
  const asked = useVaultStore((s) => s.settingsTab);
  const [chosen, setChosen] = useState<SettingsTab>(asked ?? "general");
  const tabs = settingsTabs(status);
  // A tab that went away with the storage (the LAN server's) leaves the page on "general".
  const tab = tabs.some((entry) => entry.id === chosen) ? chosen : "general";
  return (
    <div className="ts-page ts-settings">
      <h2 className="ts-page-heading">Configurações</h2>
      <Tabs tabs={tabs} selected={tab} onSelect={setChosen} label="Configurações" idBase="settings" />
      <TabPanel idBase="settings" selected={tab} className="ts-settings-panel">
        <TabContent key={tab} tab={tab} />
      </TabPanel>
    </div>
  );
}
