import { useId, type ReactNode } from "react";
import "./choice-card.css";

/** One of two or more exclusive choices, drawn as a card that reads as pressed when chosen. */
export function ChoiceCard({
  title,
  text,
  icon,
  chosen,
  onChoose,
}: {
  title: string;
  text: string;
  icon?: ReactNode;
  chosen: boolean;
  onChoose: () => void;
}) {
  const id = useId();
  return (
    <button
      type="button"
      className="ts-choice"
      aria-pressed={chosen}
      aria-labelledby={`${id}-title`}
      aria-describedby={`${id}-text`}
      onClick={onChoose}
    >
      <span id={`${id}-title`} className="ts-choice-title">
        {icon}
        {title}
      </span>
      <span id={`${id}-text`} className="ts-choice-text">
        {text}
      </span>
    </button>
  );
}
