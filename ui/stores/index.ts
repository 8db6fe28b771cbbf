export { statusStore, useStatusStore, useAppStatus, unlockedProfile, unlockedSyncEnabled, createStatusStore } from "./status";
export type { StatusState, StatusActions, StatusStore } from "./status";
export { vaultStore, useVaultStore, reconcileTreeSelection, createVaultStore } from "./vault";
export type { VaultState, VaultActions, VaultStore, VaultView, SettingsTab, ListMode, TreeSelection, EditTarget } from "./vault";
export { sendsStore, useSendsStore, createSendsStore } from "./sends";
export type { SendsState, SendsActions, SendsStore, RevealedCode, StoredSend } from "./sends";
export { rolesStore, useRolesStore, createRolesStore } from "./roles";
export type { RolesState, RolesActions, RolesStore } from "./roles";
export { siteIconStore, useSiteIconStore, createSiteIconStore, ICON_BATCH_DELAY_MS } from "./site-icons";
export type { SiteIconState, SiteIconActions, SiteIconStore } from "./site-icons";
export {
  assignableRoles,
  isOwner,
  isOwnerOrAdmin,
  isViewOffered,
  permissionActions,
  permissionResourceLabel,
  permissionResourceLabels,
  policyCatalogue,
  roleDescriptions,
  roleLabel,
  roleLabels,
} from "./catalogue";
export type { PolicyEntry, PolicyGroup } from "./catalogue";
export {
  accountReactions,
  focusSearchBox,
  listWhenUnlocked,
  loadAccountData,
  loadUnlockedVault,
  resetAfterStorageChange,
  resetVaultSession,
  rootReactions,
  SEARCH_BOX_ID,
  shellReactions,
  subscribeReactions,
} from "./events";
