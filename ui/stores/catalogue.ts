// The workspace roles, permissions and policies the administration console
// and the navigation share.

export const roleLabels: Readonly<Record<string, string>> = {
  owner: "Owner",
  admin: "Admin",
  member: "Member",
  viewer: "Viewer",
  guest: "Guest",
};

export const roleDescriptions: Readonly<Record<string, string>> = {
  admin: "Gerencia membros, papéis e coleções.",
  member: "Usa o cofre e as coleções a que tiver acesso.",
  viewer: "Só visualiza os itens compartilhados.",
  guest: "Acesso pontual a coleções.",
};

export const permissionResourceLabels: Readonly<Record<string, string>> = {
  audit: "Auditoria",
  collection: "Coleções",
  email: "Provedores de e-mail",
  folder: "Pastas",
  group: "Grupos",
  notification: "Notificações",
  organization: "Organizações",
  sales_lead: "Leads comerciais",
  send: "Envios seguros",
  settings: "Configurações",
  system_setting: "Configurações do sistema",
  tenant: "Workspace",
  user: "Membros",
};

/** The actions with a column of their own in the role editor, in column order. */
export const permissionActions: readonly { action: string; label: string }[] = [
  { action: "read", label: "Ver" },
  { action: "create", label: "Criar" },
  { action: "update", label: "Editar" },
  { action: "delete", label: "Excluir" },
  { action: "manage", label: "Gerenciar" },
];

export interface PolicyEntry {
  type: number;
  label: string;
  description: string;
}

export interface PolicyGroup {
  group: string;
  policies: readonly PolicyEntry[];
}

export const policyCatalogue: readonly PolicyGroup[] = [
  {
    group: "Acesso",
    policies: [
      { type: 0, label: "2FA obrigatório", description: "Exige que todos os membros ativem a autenticação em dois fatores." },
      { type: 7, label: "Apenas SSO", description: "Membros entram somente pelo provedor de identidade da empresa (SSO)." },
      {
        type: 9,
        label: "Redefinição de senha pelo administrador",
        description: "Permite que administradores redefinam a senha mestra de membros, sem ver o conteúdo do cofre.",
      },
    ],
  },
  {
    group: "Senha mestra",
    policies: [
      {
        type: 1,
        label: "Requisitos da senha mestra",
        description: "Exige requisitos mínimos de complexidade ao criar ou trocar a senha mestra.",
      },
      { type: 2, label: "Rotação periódica", description: "Pede a troca da senha mestra depois de um período." },
    ],
  },
  {
    group: "Cofre",
    policies: [
      { type: 3, label: "Tipos de item permitidos", description: "Restringe os tipos de item que podem ser adicionados ao cofre." },
      { type: 11, label: "Desativar cofre pessoal", description: "Impede itens no cofre pessoal: tudo fica nas organizações." },
      {
        type: 14,
        label: "Priorizar o cofre da organização",
        description: "Exige que membros salvem itens na organização, não no cofre pessoal.",
      },
    ],
  },
  {
    group: "Compartilhamento",
    policies: [
      { type: 5, label: "Desativar envios seguros", description: "Impede que membros criem envios seguros." },
      { type: 6, label: "Bloquear arquivos em envios", description: "Envios seguros passam a aceitar só texto." },
    ],
  },
];

/** The label of a role name; a name outside the table is shown unchanged. */
export function roleLabel(name: string): string {
  return Object.hasOwn(roleLabels, name) ? roleLabels[name] : name;
}

/** The label of a permission resource; a resource outside the table is shown by its name. */
export function permissionResourceLabel(resource: string): string {
  return Object.hasOwn(permissionResourceLabels, resource) ? permissionResourceLabels[resource] : resource;
}

export function isOwner(roles: readonly string[]): boolean {
  return roles.includes("owner");
}

export function isOwnerOrAdmin(roles: readonly string[]): boolean {
  return roles.includes("owner") || roles.includes("admin");
}

/** The roles a member can be given or invited with. */
export function assignableRoles<T extends { name: string }>(roles: readonly T[]): T[] {
  return roles.filter((role) => role.name !== "owner" && role.name !== "superadmin");
}

/** The administration console's views; the owners-only ones open for owners alone. */
export const OWNER_ONLY_ADMIN_VIEWS = ["admin-policies", "admin-sso", "admin-workspace"] as const;
export const ADMIN_VIEWS = ["admin-overview", "admin-members", "admin-roles", "admin-audit", ...OWNER_ONLY_ADMIN_VIEWS] as const;
export type AdminView = (typeof ADMIN_VIEWS)[number];

const ownerOnlyViews = new Set<string>(OWNER_ONLY_ADMIN_VIEWS);
const consoleViews = new Set<string>(ADMIN_VIEWS);

/** Whether the roles open a view; views outside the console are always open. */
export function isViewOffered(view: string, roles: readonly string[]): boolean {
  if (!consoleViews.has(view)) return true;
  return ownerOnlyViews.has(view) ? isOwner(roles) : isOwnerOrAdmin(roles);
}
