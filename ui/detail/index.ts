export { ItemDetailView } from "./ItemDetailView";
export { DetailSection, DetailFieldRow, PasswordStrengthLine, type DetailSectionProps, type DetailFieldRowProps } from "./parts";
export { TotpBadge } from "./TotpBadge";
export { identityFieldOrder, identityFieldLabels, identityCopyKeys, type IdentityField } from "./identity";
export { cardFields, cardEditOrder, cardDetailOrder, type CardField, type CardFieldSpec } from "./card";
