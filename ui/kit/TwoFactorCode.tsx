// The two-factor step of a sign-in: the method, when more than one is
// offered, and the code field.
import type { ReactNode } from "react";
import { Button } from "./Button";
import { Field } from "./Field";
import { TextInput } from "./inputs";

/** The two-factor methods the page can answer, by the provider number the account server uses. */
export const TWO_FACTOR_AUTHENTICATOR = 0;
export const TWO_FACTOR_EMAIL = 1;
export type TwoFactorMethod = typeof TWO_FACTOR_AUTHENTICATOR | typeof TWO_FACTOR_EMAIL;

const methodOrder: readonly TwoFactorMethod[] = [TWO_FACTOR_AUTHENTICATOR, TWO_FACTOR_EMAIL];
const methodLabels: Record<TwoFactorMethod, string> = {
  [TWO_FACTOR_AUTHENTICATOR]: "App autenticador",
  [TWO_FACTOR_EMAIL]: "E-mail",
};

/** What a sign-in says when the account offers no method the page can answer (a security key alone). */
export const SECURITY_KEY_ONLY = "Sua conta só tem chave de segurança como verificação em duas etapas. Ative também o app autenticador no cofre web.";

/** The methods of a refusal's provider list the page can answer, each once, in the order offered. */
export function usableTwoFactorMethods(offered: readonly unknown[]): TwoFactorMethod[] {
  const usable = offered.filter((p): p is TwoFactorMethod => p === TWO_FACTOR_AUTHENTICATOR || p === TWO_FACTOR_EMAIL);
  return [...new Set(usable)];
}

/** The method asked first: the authenticator app where it is offered. */
export function preferredTwoFactorMethod(methods: readonly TwoFactorMethod[]): TwoFactorMethod {
  return methods.includes(TWO_FACTOR_AUTHENTICATOR) ? TWO_FACTOR_AUTHENTICATOR : TWO_FACTOR_EMAIL;
}

export type TwoFactorCodeProps = {
  methods: readonly TwoFactorMethod[];
  method: TwoFactorMethod;
  onMethodChange(method: TwoFactorMethod): void;
  code: string;
  onCodeChange(code: string): void;
  hint: ReactNode;
  autoFocus?: boolean;
};

/** The method buttons (shown when more than one method is offered) and the code field; spaces typed in the code are dropped. */
export function TwoFactorCode({ methods, method, onMethodChange, code, onCodeChange, hint, autoFocus }: TwoFactorCodeProps) {
  return (
    <>
      {methods.length > 1 && (
        <div className="ts-row-buttons" role="group" aria-label="Método de verificação">
          {methodOrder.map((m) => (
            <Button
              key={m}
              type="button"
              size="sm"
              variant={method === m ? "primary" : "outline"}
              aria-pressed={method === m}
              onClick={() => onMethodChange(m)}
            >
              {methodLabels[m]}
            </Button>
          ))}
        </div>
      )}
      <Field label="Código de verificação" hint={hint}>
        {(id, aria) => (
          <TextInput
            id={id}
            {...aria}
            inputMode="numeric"
            autoComplete="one-time-code"
            autoFocus={autoFocus}
            required
            value={code}
            onChange={(e) => onCodeChange(e.target.value.replace(/\s/g, ""))}
          />
        )}
      </Field>
    </>
  );
}
