import { Field, SelectInput, TextInput } from "../kit";

/** A code's algorithm, digits and period as the fields hold them: texts, "" for an empty period box. */
export interface TotpParameters {
  algorithm: string;
  digits: string;
  period: string;
}

export interface TotpParameterFieldsProps {
  value: TotpParameters;
  onChange(change: Partial<TotpParameters>): void;
  /** The row's grid, as the surrounding form lays out its fields. */
  className: string;
  /** The period the form accepts, in seconds. */
  periodMin: number;
  periodMax: number;
  /** The form refuses an empty period box. */
  periodRequired?: boolean;
}

const algorithms = ["SHA1", "SHA256", "SHA512"];
const digitChoices = ["6", "7", "8"];

/** The algorithm, digits and period of a one-time code: one row, in the item editor and in the code dialog. */
export function TotpParameterFields({ value, onChange, className, periodMin, periodMax, periodRequired }: TotpParameterFieldsProps) {
  return (
    <div className={className}>
      <Field label="Algoritmo">
        {(id, aria) => (
          <SelectInput id={id} {...aria} value={value.algorithm} onChange={(e) => onChange({ algorithm: e.target.value })}>
            {algorithms.map((name) => (
              <option key={name} value={name}>
                {name}
              </option>
            ))}
          </SelectInput>
        )}
      </Field>
      <Field label="Dígitos">
        {(id, aria) => (
          <SelectInput id={id} {...aria} value={value.digits} onChange={(e) => onChange({ digits: e.target.value })}>
            {digitChoices.map((digits) => (
              <option key={digits} value={digits}>
                {digits}
              </option>
            ))}
          </SelectInput>
        )}
      </Field>
      <Field label="Período (s)">
        {(id, aria) => (
          <TextInput
            id={id}
            {...aria}
            type="number"
            required={periodRequired}
            min={periodMin}
            max={periodMax}
            step={1}
            value={value.period}
            onChange={(e) => onChange({ period: e.target.value })}
          />
        )}
      </Field>
    </div>
  );
}
