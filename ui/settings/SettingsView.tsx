import { useAppStatus } from "../stores/status";
import { useState } from "react";
import { ExportImportPanel } from "../transfer";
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
      <div role="tablist" aria-label="Configurações" className="ts-tabs">
        {tabs.map((entry) => (
          <button
            key={entry.id}
            type="button"
            role="tab"
            id={`settings-tab-${entry.id}`}
            aria-selected={entry.id === tab}
            aria-controls={`settings-panel-${entry.id}`}
            onClick={() => setChosen(entry.id)}
          >
            {entry.label}
          </button>
        ))}
      </div>
      <div role="tabpanel" id={`settings-panel-${tab}`} aria-labelledby={`settings-tab-${tab}`} className="ts-settings-panel">
        <TabContent key={tab} tab={tab} />
      </div>
    </div>
  );
}
