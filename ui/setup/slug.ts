/** A workspace address from free text: unaccented, lower case, runs of other characters as one hyphen. */
export function slugify(text: string): string {
  return text
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "")
    .slice(0, 50);
}

/** The domain workspaces live under: the server's host without its first label when it has more than two. */
export function baseDomainOf(address: string): string {
  let host: string;
  try {
    host = new URL(address).hostname;
  } catch {
    return address;
  }
  if (!host) return address;
  const labels = host.split(".");
  return labels.length > 2 ? labels.slice(1).join(".") : host;
}
