import { Earth, FileText, KeySquare, LayoutGrid, Shield, SlidersHorizontal, Users, type LucideIcon } from "lucide-react";
import { isOwnerOrAdmin, isViewOffered, type AdminView } from "../stores/catalogue";

export interface AdminNavEntry {
  view: AdminView;
  label: string;
  /** Shown by the administration overview's shortcuts, not by the sidebar. */
  hint: string;
  icon: LucideIcon;
}

export const adminNavEntries: readonly AdminNavEntry[] = [
  { view: "admin-overview", label: "Visão geral", hint: "Resumo do workspace", icon: LayoutGrid },
  { view: "admin-members", label: "Membros", hint: "Convites, papéis e acesso", icon: Users },
  { view: "admin-roles", label: "Papéis", hint: "Permissões por papel", icon: KeySquare },
  { view: "admin-policies", label: "Políticas", hint: "Regras para todos os membros", icon: Shield },
  { view: "admin-sso", label: "SSO e SCIM", hint: "Login único e provisionamento", icon: Earth },
  { view: "admin-audit", label: "Auditoria", hint: "Quem fez o quê, e quando", icon: FileText },
  { view: "admin-workspace", label: "Workspace", hint: "Nome, marca, idioma e IPs", icon: SlidersHorizontal },
];

/** The administration entries the roles open: none without owner or admin, the owners-only ones for owners alone. */
export function adminNavFor(roles: readonly string[]): AdminNavEntry[] {
  if (!isOwnerOrAdmin(roles)) return [];
  return adminNavEntries.filter((entry) => isViewOffered(entry.view, roles));
}
