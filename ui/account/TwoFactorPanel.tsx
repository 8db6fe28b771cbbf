import { Smartphone } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, useState, type FormEvent } from "react";
import { api } from "../api/api";
import {
  Badge,
  Button,
  Card,
  Dialog,
  FeatureRow,
  Field,
  Icon,
  PasswordField,
  TWO_FACTOR_AUTHENTICATOR,
  TextInput,
  notify,
  useAction,
  FormError,
} from "../kit";
import { copyKey } from "./parts";
import { groupsOfFour, sixDigits } from "./security-text";

type Flow = { step: "none" } | { step: "password"; action: "setup" | "disable" } | { step: "scan"; password: string; key: string; qr: string };

/** The authenticator app's state from the provider list: on, off, or null when unknown. */
export function authenticatorOn(list: readonly { provider: number; enabled: boolean }[]): boolean {
  return list.some((entry) => entry.provider === TWO_FACTOR_AUTHENTICATOR && entry.enabled === true);
}

export function TwoFactorPanel({ onChange }: { onChange: () => void }) {
  const [on, setOn] = useState<boolean | null>(null);
  const [flow, setFlow] = useState<Flow>({ step: "none" });
  const live = useRef(true);
  const onChangeRef = useRef(onChange);
  // Kept up to date once the render commits, for the callbacks that outlive it.
  useLayoutEffect(() => {
    onChangeRef.current = onChange;
  });

  const load = () => {
    api.twoFactorStatus().then(
      (list) => {
        if (!live.current) return;
        setOn(authenticatorOn(list ?? []));
        onChangeRef.current();
      },
      () => live.current && setOn(null),
    );
  };
  useEffect(() => {
    live.current = true;
    load();
    return () => {
      live.current = false;
    };
  }, []);

  const done = (message: string) => {
    notify.success(message);
    setFlow({ step: "none" });
    load();
  };

  return (
    <Card>
      <FeatureRow
        icon={<Smartphone size={18} aria-hidden />}
        title="Autenticação em dois fatores"
        text="App autenticador (TOTP) — pede um código além da senha mestra ao entrar."
        actions={
          <>
            {on !== null && <Badge tone={on ? "success" : "muted"}>{on ? "Ativo" : "Desativado"}</Badge>}
            <Button
              variant="outline"
              size="sm"
              disabled={on === null}
              onClick={() => setFlow({ step: "password", action: on ? "disable" : "setup" })}
            >
              {on ? "Desativar" : "Configurar"}
            </Button>
          </>
        }
      />
      {/* Each step is mounted afresh, so closing or moving on forgets what was typed. */}
      <Dialog
        open={flow.step !== "none"}
        onClose={() => setFlow({ step: "none" })}
        title={flow.step === "scan" ? "Configurar o app autenticador" : "Confirme com a senha mestra"}
      >
        {flow.step === "password" && (
          <PasswordStep
            action={flow.action}
            onCancel={() => setFlow({ step: "none" })}
            onStarted={(password, key, qr) => setFlow({ step: "scan", password, key, qr })}
            onDisabled={() => done("Verificação em duas etapas desativada")}
          />
        )}
        {flow.step === "scan" && (
          <ScanStep
            password={flow.password}
            secret={flow.key}
            qr={flow.qr}
            onCancel={() => setFlow({ step: "none" })}
            onEnabled={() => done("Verificação em duas etapas ativada")}
          />
        )}
      </Dialog>
    </Card>
  );
}

function PasswordStep({
  action,
  onCancel,
  onStarted,
  onDisabled,
}: {
  action: "setup" | "disable";
  onCancel: () => void;
  onStarted: (password: string, key: string, qr: string) => void;
  onDisabled: () => void;
}) {
  const [password, setPassword] = useState("");
  const { error, setError, busy, run } = useAction();
  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    if (password === "") {
      setError("Digite a senha mestra");
      return;
    }
    void run(async () => {
      if (action === "setup") {
        const setup = await api.authenticatorStart(password);
        onStarted(password, setup.key, setup.qr);
      } else {
        await api.twoFactorDisable(password, TWO_FACTOR_AUTHENTICATOR);
        onDisabled();
      }
    });
  };
  return (
    <form noValidate className="ts-form" autoComplete="off" onSubmit={submit}>
      <p className="ts-dialog-text">
        {action === "setup"
          ? "Para mudar a segurança da conta, confirme a senha mestra."
          : "Desativar deixa a conta protegida só pela senha mestra. Confirme a senha para continuar."}
      </p>
      <PasswordField label="Senha mestra" value={password} autoFocus onValueChange={setPassword} />
      <FormError error={error} />
      <div className="ts-form-actions">
        <Button type="button" variant="outline" onClick={onCancel}>
          Cancelar
        </Button>
        <Button type="submit" variant={action === "setup" ? "primary" : "danger"} loading={busy}>
          {action === "setup" ? "Continuar" : "Desativar"}
        </Button>
      </div>
    </form>
  );
}

function ScanStep({
  password,
  secret,
  qr,
  onCancel,
  onEnabled,
}: {
  password: string;
  secret: string;
  qr: string;
  onCancel: () => void;
  onEnabled: () => void;
}) {
  const [code, setCode] = useState("");
  const { error, setError, busy, run } = useAction();
  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    const digits = sixDigits(code);
    if (digits === null) {
      setError("Digite o código de 6 dígitos do app autenticador");
      return;
    }
    void run(async () => {
      await api.authenticatorEnable(password, secret, digits);
      onEnabled();
    });
  };
  return (
    <form noValidate className="ts-form" autoComplete="off" onSubmit={submit}>
      <p className="ts-dialog-text">
        1. Leia o QR Code com o app autenticador (Google Authenticator, Microsoft Authenticator, 1Password…) ou digite a chave.
      </p>
      <div className="ts-account-qr">
        <img src={qr} alt="QR Code do app autenticador" width={192} height={192} />
      </div>
      <div className="ts-account-key">
        <span className="ts-mono selectable">{groupsOfFour(secret)}</span>
        <Button type="button" variant="ghost" size="icon" aria-label="Copiar chave" title="Copiar chave" onClick={() => copyKey(secret)}>
          <Icon name="copy" />
        </Button>
      </div>
      <p className="ts-dialog-text">2. Digite o código de 6 dígitos que o app mostra agora.</p>
      <Field label="Código">
        {(id) => (
          <TextInput
            id={id}
            value={code}
            autoFocus
            inputMode="numeric"
            autoComplete="one-time-code"
            maxLength={7}
            placeholder="000 000"
            className="ts-account-code"
            onChange={(e) => setCode(e.target.value)}
          />
        )}
      </Field>
      <FormError error={error} />
      <div className="ts-form-actions">
        <Button type="button" variant="outline" onClick={onCancel}>
          Cancelar
        </Button>
        <Button type="submit" loading={busy}>
          Ativar
        </Button>
      </div>
    </form>
  );
}
