import type { StorageInfo } from "../api/types";

/** True when the vaults of this storage live on the network's PostgreSQL server rather than on this computer. */
export const onNetworkServer = (storage: StorageInfo | null | undefined): boolean => storage?.mode === "postgres";

/** Where a vault that does not sync stays, as the sentences that name it put it ("este cofre fica …"). */
export function vaultPlace(lan: boolean): string {
  return lan ? "no servidor PostgreSQL da rede" : "só neste computador";
}
