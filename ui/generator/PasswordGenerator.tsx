import { useCallback, useEffect, useState } from "react";
import { api } from "../api/api";
import { clipboardNotice } from "../shared/copy";
import { Button, Card, Icon, Switch, TabPanel, Tabs, TextInput, notify, type TabEntry, notifyFailure } from "../kit";
import {
  clampLength,
  clampWords,
  defaultGeneratorOptions,
  generatorRequest,
  lengthBounds,
  limitSeparator,
  separatorMaxLength,
  wordBounds,
  type GeneratorMode,
  type GeneratorOptions,
} from "./options";
import "./generator.css";

async function generate(options: GeneratorOptions): Promise<string> {
  const request = generatorRequest(options);
  return request.kind === "password" ? api.generatePassword(request.options) : api.generatePassphrase(request.options);
}

function SwitchRow({ label, checked, onChange }: { label: string; checked: boolean; onChange: (v: boolean) => void }) {
  return (
    <div className="ts-gen-switch">
      <span>{label}</span>
      <Switch label={label} checked={checked} onChange={onChange} />
    </div>
  );
}

function SliderRow(props: { label: string; value: number; min: number; max: number; onChange: (v: number) => void }) {
  const id = `ts-gen-${props.label}`;
  return (
    <div className="ts-gen-slider">
      <label htmlFor={id}>{props.label}</label>
      <input
        id={id}
        type="range"
        min={props.min}
        max={props.max}
        step={1}
        value={props.value}
        onChange={(event) => props.onChange(Number(event.target.value))}
      />
      <span className="ts-mono" aria-hidden="true">
        {props.value}
      </span>
    </div>
  );
}

const modeTabs: readonly TabEntry<GeneratorMode>[] = [
  { id: "password", label: "Senha" },
  { id: "passphrase", label: "Frase-senha" },
];

/** One generated secret with the options that shape it; every change asks the native generator again. */
export function PasswordGenerator({ onSelect }: { onSelect?: (value: string) => void }) {
  const [options, setOptions] = useState<GeneratorOptions>(defaultGeneratorOptions);
  const [value, setValue] = useState("");

  // Answers replace the value as they arrive, so the last one received shows.
  const run = useCallback((current: GeneratorOptions) => {
    generate(current).then(
      (text) => setValue(text),
      (failure) => notifyFailure("gerar a senha", failure),
    );
  }, []);
  useEffect(() => run(options), [options, run]);

  const setMode = (mode: GeneratorMode) => setOptions((o) => ({ ...o, mode }));
  const password = (change: Partial<GeneratorOptions["password"]>) => setOptions((o) => ({ ...o, password: { ...o.password, ...change } }));
  const passphrase = (change: Partial<GeneratorOptions["passphrase"]>) => setOptions((o) => ({ ...o, passphrase: { ...o.passphrase, ...change } }));

  const copy = () => {
    api.copyText(value).then(
      () => notify.success(`Copiado — ${clipboardNotice()}`),
      (failure) => notifyFailure("copiar a senha", failure),
    );
  };

  const p = options.password;
  const q = options.passphrase;
  return (
    <div className="ts-gen">
      <Card className="ts-gen-value">
        <output className="ts-mono selectable ts-gen-text" aria-live="polite">
          {value}
        </output>
        <Button variant="ghost" size="icon" aria-label="Gerar outra" title="Gerar outra" onClick={() => run(options)}>
          <Icon name="refresh-cw" />
        </Button>
        <Button variant={onSelect ? "outline" : "primary"} size="icon" aria-label="Copiar" title="Copiar" disabled={value === ""} onClick={copy}>
          <Icon name="copy" />
        </Button>
      </Card>
      <Tabs tabs={modeTabs} selected={options.mode} onSelect={setMode} idBase="generator" className="ts-gen-tabs" tabClassName="ts-gen-tab" />
      {options.mode === "password" ? (
        <TabPanel idBase="generator" selected="password" className="ts-gen-options">
          <SliderRow label="Tamanho" value={p.length} {...lengthBounds} onChange={(v) => password({ length: clampLength(v) })} />
          <SwitchRow label="Letras maiúsculas" checked={p.uppercase} onChange={(v) => password({ uppercase: v })} />
          <SwitchRow label="Letras minúsculas" checked={p.lowercase} onChange={(v) => password({ lowercase: v })} />
          <SwitchRow label="Números" checked={p.digits} onChange={(v) => password({ digits: v })} />
          <SwitchRow label="Símbolos" checked={p.symbols} onChange={(v) => password({ symbols: v })} />
          <SwitchRow
            label="Evitar caracteres parecidos (l, I, 1, O, 0)"
            checked={p.avoidAmbiguous}
            onChange={(v) => password({ avoidAmbiguous: v })}
          />
        </TabPanel>
      ) : (
        <TabPanel idBase="generator" selected="passphrase" className="ts-gen-options">
          <SliderRow label="Palavras" value={q.words} {...wordBounds} onChange={(v) => passphrase({ words: clampWords(v) })} />
          <div className="ts-gen-slider">
            <label htmlFor="ts-gen-separator">Separador</label>
            <TextInput
              id="ts-gen-separator"
              value={q.separator}
              maxLength={separatorMaxLength}
              onChange={(event) => passphrase({ separator: limitSeparator(event.target.value) })}
            />
          </div>
          <SwitchRow label="Iniciais maiúsculas" checked={q.capitalize} onChange={(v) => passphrase({ capitalize: v })} />
          <SwitchRow label="Incluir número" checked={q.includeNumber} onChange={(v) => passphrase({ includeNumber: v })} />
        </TabPanel>
      )}
      {onSelect && (
        <Button disabled={value === ""} onClick={() => onSelect(value)}>
          Usar esta senha
        </Button>
      )}
    </div>
  );
}

/** The generator page of the main shell. */
export function GeneratorView() {
  return (
    <div className="ts-gen-page">
      <h1 className="ts-gen-heading">Gerador de senhas</h1>
      <PasswordGenerator />
    </div>
  );
}
