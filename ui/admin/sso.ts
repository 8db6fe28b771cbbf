// The single sign-on form: filled from the server's configuration, and the
// body a save sends.
import type { SsoBody, SsoSettingsForm } from "../api";
import type { AppStatus } from "../api/types";

export interface SsoRecord {
  Enabled?: boolean;
  CallbackUrl?: string;
  Data?: { Authority?: string; ClientId?: string; ClientSecret?: unknown; SsoIdentifier?: string } | null;
}

/** Stands in the secret field for a secret the server keeps. */
export const secretMask = "••••••••";

export function ssoFormOf(record: SsoRecord | null): SsoSettingsForm {
  const data = record?.Data ?? undefined;
  const hasSecret = data?.ClientSecret !== undefined && data?.ClientSecret !== null && data?.ClientSecret !== "";
  return {
    enabled: record?.Enabled === true,
    authority: data?.Authority ?? "",
    clientId: data?.ClientId ?? "",
    clientSecret: hasSecret ? secretMask : "",
    ssoIdentifier: data?.SsoIdentifier ?? "",
  };
}

/** An empty or masked secret is left out, so the stored one stays. */
export function ssoBodyOf(form: SsoSettingsForm): SsoBody {
  const body: SsoBody = { enabled: form.enabled, authority: form.authority, clientId: form.clientId };
  if (form.clientSecret !== "" && form.clientSecret !== secretMask) body.clientSecret = form.clientSecret;
  if (form.ssoIdentifier !== "") body.ssoIdentifier = form.ssoIdentifier;
  return body;
}

/**
 * What the "Habilitado" switch saves: the configuration as last saved with the
 * new switch, never the half-edited fields of the form.
 */
export function savedWithSwitch(record: SsoRecord, enabled: boolean): SsoSettingsForm {
  return { ...ssoFormOf(record), clientSecret: "", enabled };
}

export function scimEndpoint(status: Pick<AppStatus, "profiles" | "unlockedProfileId" | "accountServerUrl">): string {
  const profile = status.profiles.find((p) => p.id === status.unlockedProfileId);
  const base = profile?.serverUrl || status.accountServerUrl;
  return `${base.endsWith("/") ? base.slice(0, -1) : base}/scim/v2`;
}
