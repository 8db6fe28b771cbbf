import "./kit.css";

export { Button, type ButtonProps, type ButtonSize, type ButtonVariant } from "./Button";
export { TextInput, TextArea, SelectInput, PasswordInput, type TextInputProps } from "./inputs";
export { Field, type FieldProps, type FieldControlProps } from "./Field";
export { PasswordField, NewPasswordFields, type PasswordFieldProps, type NewPasswordFieldsProps } from "./password-fields";
export {
  TwoFactorCode,
  TWO_FACTOR_AUTHENTICATOR,
  TWO_FACTOR_EMAIL,
  SECURITY_KEY_ONLY,
  usableTwoFactorMethods,
  preferredTwoFactorMethod,
  type TwoFactorMethod,
  type TwoFactorCodeProps,
} from "./TwoFactorCode";
export { Switch, type SwitchProps } from "./Switch";
export { Card, Badge, Notice, LoadingState, StrengthMeter, SettingRow, InfoRow, FeatureRow, Sentence, type NoticeTone } from "./containers";
export { AdminPageHeader, AdminSection, FilterChip, StatCard, policyTypes } from "./admin";
export { CloseQuestion, Dialog, type CloseQuestionProps, type DialogProps } from "./Dialog";
export { ErrorBoundary } from "./ErrorBoundary";
export { FormError } from "./FormError";
export { DropdownMenu, type DropdownMenuProps, type MenuEntry, type MenuItem, type MenuTrigger } from "./DropdownMenu";
export { placeMenu } from "./place-menu";
export { installTooltips, hideTooltip, placeTooltip } from "./tooltip";
export { installFocusClear } from "./focus-clear";
export { PasswordConfirmDialog, type PasswordConfirmDialogProps } from "./PasswordConfirmDialog";
export { ThemeToggle, ThemePicker, themeOptions, type ThemeSetting } from "./theme-controls";
export { ToastArea, loadToasts, notify, toastDuration, toastLimit, useToastPage, type ToastAction } from "./toast";
export { failureText, notifyFailure } from "./failure-toast";
export { Banners, usePointerOver, type BannersProps } from "./Banners";
export { Icon, icons, type IconName } from "./icons";
export { cx } from "./cx";
export {
  strengthScore,
  strengthLabels,
  countText,
  formatDate,
  formatDateTime,
  unbroken,
  formatRelativeTime,
  initials,
  accountRoleLabel,
  shortcutLabel,
  type DateInput,
} from "./format";
export { useLoad, type Loaded, type LoadOptions } from "./use-load";
export { useAction, type Action, type ActionOptions } from "./use-action";
export { rovingTarget, useRovingFocus, type RovingFocus } from "./use-roving-focus";
export { Tabs, TabPanel, type TabEntry, type TabsProps } from "./Tabs";
export { useRefusal, type Refusal } from "./use-refusal";
