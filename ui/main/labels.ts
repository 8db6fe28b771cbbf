import type { AppStatus } from "../api/types";
import { unlockedProfile } from "../stores/status";

export const syncStatusLabels: Record<string, string> = {
  idle: "Aguardando",
  syncing: "Sincronizando…",
  ok: "Sincronizado",
  offline: "Sem conexão",
  needs_login: "Entre novamente",
  error: "Erro ao sincronizar",
  blocked: "Sincronização bloqueada",
  busy: "Outro computador sincronizando",
};

export function syncStatusLabel(state: string): string {
  return syncStatusLabels[state] ?? state;
}

export function storageLabel(status: AppStatus): string {
  return status.storage?.mode === "postgres" ? "Servidor da rede" : "Neste computador";
}

export function vaultLabel(status: AppStatus): string {
  const profile = unlockedProfile(status);
  if (!profile?.syncEnabled) return "Cofre local";
  return profile.tenantSlug || "Conta Tessary";
}

export const COLLAPSED_KEY = "tessary.sidebar.collapsed";

export function readCollapsed(): boolean {
  try {
    return window.localStorage.getItem(COLLAPSED_KEY) === "1";
  } catch {
    return false;
  }
}

export function writeCollapsed(collapsed: boolean): void {
  try {
    window.localStorage.setItem(COLLAPSED_KEY, collapsed ? "1" : "0");
  } catch {
    // Only the remembered state is lost.
  }
}
