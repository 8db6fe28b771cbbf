export interface SsoSettingsForm {
  enabled: boolean;
  authority: string;
  clientId: string;
  clientSecret: string;
  ssoIdentifier: string;
}

export type SsoCheck = { ok: true; value: SsoSettingsForm } | { ok: false; message: string };

export const SSO_AUTHORITY_EXAMPLE = "https://login.suaempresa.com.br";
const INVALID = "Dados inválidos";

const loopbackHosts = new Set(["localhost", "127.0.0.1", "[::1]"]);

/**
 * True for an https address, or an http one whose host is this computer.
 * The host is read from the parsed address: a text test on the prefix
 * would also let "http://localhost.example.org" through.
 */
export function isAllowedSsoAuthority(address: string): boolean {
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return false;
  }
  if (!/^https?:\/\//i.test(address)) return false;
  if (url.protocol === "https:") return true;
  return url.protocol === "http:" && loopbackHosts.has(url.hostname.toLowerCase());
}

function isAbsoluteAddress(text: string): boolean {
  try {
    new URL(text);
    return true;
  } catch {
    return false;
  }
}

/** Checks the single sign-on form before it is saved; the first failing rule's message wins. */
export function checkSsoSettings(form: SsoSettingsForm): SsoCheck {
  const authority = form.authority.trim();
  const clientId = form.clientId.trim();
  const ssoIdentifier = form.ssoIdentifier.trim();
  if (!isAbsoluteAddress(authority)) {
    return { ok: false, message: `Informe a URL do provedor (Authority), ex.: ${SSO_AUTHORITY_EXAMPLE}` };
  }
  if (!isAllowedSsoAuthority(authority)) return { ok: false, message: "Use https:// no provedor" };
  if (clientId.length === 0) return { ok: false, message: "Informe o Client ID" };
  if ([...clientId].length > 255) return { ok: false, message: INVALID };
  if ([...form.clientSecret].length > 1024) return { ok: false, message: INVALID };
  if ([...ssoIdentifier].length > 100) return { ok: false, message: INVALID };
  return { ok: true, value: { enabled: form.enabled, authority, clientId, clientSecret: form.clientSecret, ssoIdentifier } };
}
