import { Icon, type IconName } from "../kit";

// Stand-in until the site-icon avatar lands: the type's line icon, so the
// rows keep their shape. One import to swap later.
const typeIcons: Record<number, IconName> = { 1: "key", 2: "sticky-note", 3: "credit-card", 4: "id-card", 5: "shield-check" };

export function ItemIcon({ type }: { type: number; name: string; host: string | null }) {
  return (
    <span className="ts-item-icon" aria-hidden="true">
      <Icon name={typeIcons[type] ?? "file"} size={18} />
    </span>
  );
}
