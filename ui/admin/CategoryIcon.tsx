import { Building2, FileText, KeyRound, Lock, Mail, Shield, ShieldCheck, Users, type LucideIcon } from "lucide-react";
import { cx } from "../kit";
import { classifyCategory, type CategoryKind } from "./audit";

const kindIcons: Record<CategoryKind, LucideIcon> = {
  security: ShieldCheck,
  email: Mail,
  policy: Shield,
  vault: KeyRound,
  members: Users,
  organization: Building2,
  access: Lock,
  other: FileText,
};

/** A rounded square in the category's tone with its kind's icon; the category is its tooltip and spoken text. */
export function CategoryIcon({ category, size = "md" }: { category: string; size?: "md" | "sm" }) {
  const { kind, tone } = classifyCategory(category);
  const KindIcon = kindIcons[kind];
  return (
    <span className={cx("ts-category-icon", `ts-category-${size}`, `ts-tone-${tone}`)} title={category} data-kind={kind}>
      <KindIcon size={size === "sm" ? 14 : 16} aria-hidden />
      <span className="ts-visually-hidden">{category}</span>
    </span>
  );
}
