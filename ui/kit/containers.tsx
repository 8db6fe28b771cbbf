import type { ComponentProps, ComponentPropsWithoutRef, ReactNode } from "react";
import type { Tone } from "../theme/tokens";
import { cx } from "./cx";
import { strengthLabels } from "./format";
import { Icon } from "./icons";

export function Card({ className, ...rest }: ComponentPropsWithoutRef<"div">) {
  return <div {...rest} className={cx("ts-card", className)} />;
}

export function Badge({ tone = "muted", className, ...rest }: ComponentPropsWithoutRef<"span"> & { tone?: Tone }) {
  return <span {...rest} className={cx("ts-badge", `ts-tone-${tone}`, className)} />;
}

export type NoticeTone = Exclude<Tone, "muted">;

export function Notice({ tone = "warning", className, ...rest }: ComponentProps<"div"> & { tone?: NoticeTone }) {
  return <div {...rest} className={cx("ts-notice", `ts-notice-${tone}`, className)} />;
}

export function LoadingState({ label = "Carregando" }: { label?: string }) {
  return (
    <div role="status" aria-label={label} className="ts-loading">
      <Icon name="loader-circle" size={20} className="ts-spin" />
    </div>
  );
}

const meterTone = ["", "danger", "warning", "success", "success"] as const;

export function StrengthMeter({ score }: { score: number }) {
  const s = Math.max(0, Math.min(4, Math.trunc(score)));
  return (
    <div className="ts-meter">
      <div className="ts-meter-bars" aria-hidden="true">
        {[0, 1, 2, 3].map((i) => (
          <span key={i} className={cx("ts-meter-bar", i < s && `ts-meter-${meterTone[s]}`)} />
        ))}
      </div>
      <span className="ts-meter-label">{strengthLabels[s]}</span>
    </div>
  );
}

export function SettingRow({ title, text, control }: { title: ReactNode; text?: ReactNode; control: ReactNode }) {
  return (
    <div className="ts-row">
      <div className="ts-row-main">
        <div className="ts-row-title">{title}</div>
        {text && <div className="ts-row-text">{text}</div>}
      </div>
      <div className="ts-row-control">{control}</div>
    </div>
  );
}

export function InfoRow({ title, value }: { title: ReactNode; value: ReactNode }) {
  return (
    <div className="ts-row">
      <div className="ts-row-label">{title}</div>
      <div className="ts-row-value selectable">{value}</div>
    </div>
  );
}

export function FeatureRow({ icon, title, text, actions }: { icon: ReactNode; title: ReactNode; text: ReactNode; actions?: ReactNode }) {
  return (
    <div className="ts-row">
      <div className="ts-feature-tile">{icon}</div>
      <div className="ts-row-main">
        <div className="ts-row-title">{title}</div>
        <div className="ts-row-text">{text}</div>
      </div>
      {actions && <div className="ts-row-control">{actions}</div>}
    </div>
  );
}

// A verb with its pronoun ("recuperá-la", "esquecê-lo", "lembre-se"), with the mark after it.
const cliticWord = /(\p{L}+-(?:la|lo|las|los|na|no|nas|nos|se|me|te|lhe|lhes)(?![\p{L}-])[.,;:!?]?)/u;

/**
 * A sentence whose verbs with a pronoun ("recuperá-la") never break at their
 * hyphen: a line ending in "recuperá-" reads as a word cut in two.
 */
export function Sentence({ text }: { text: ReactNode }) {
  if (typeof text !== "string") return <>{text}</>;
  return (
    <>
      {text.split(cliticWord).map((part, i) =>
        i % 2 === 1 ? (
          <span key={i} className="ts-nowrap">
            {part}
          </span>
        ) : (
          part
        ),
      )}
    </>
  );
}
