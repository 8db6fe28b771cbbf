import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { Button } from "./Button";
import { Badge, LoadingState, StrengthMeter } from "./containers";
import { Field } from "./Field";
import { PasswordInput, TextInput } from "./inputs";
import { Switch } from "./Switch";
import { Dialog } from "./Dialog";
import { Icon, icons, type IconName } from "./icons";

afterEach(cleanup);

describe("PasswordInput", () => {
  it("starts hidden, toggles with a button outside the tab order, each instance on its own", () => {
    render(
      <>
        <PasswordInput aria-label="Senha" />
        <PasswordInput aria-label="Confirmação" />
      </>,
    );
    const [a, b] = [screen.getByLabelText("Senha"), screen.getByLabelText("Confirmação")];
    expect(a.getAttribute("type")).toBe("password");
    const toggles = screen.getAllByRole("button", { name: "Mostrar" });
    expect(toggles[0]!.getAttribute("type")).toBe("button");
    expect(toggles[0]!.tabIndex).toBe(-1);
    fireEvent.click(toggles[0]!);
    expect(a.getAttribute("type")).toBe("text");
    expect(b.getAttribute("type")).toBe("password");
    expect(screen.getByRole("button", { name: "Ocultar" })).toBeTruthy();
  });
});

describe("Field", () => {
  it.each([
    [{ hint: "Dica", error: "Erro" }, "Erro", true],
    [{ hint: "Dica" }, "Dica", false],
    [{}, null, false],
  ])("%j shows %j", (props, text, alert) => {
    render(
      <Field label="E-mail" {...props}>
        {(id) => <TextInput id={id} />}
      </Field>,
    );
    expect(screen.getByLabelText("E-mail").tagName).toBe("INPUT");
    expect(screen.queryByRole("alert")?.textContent ?? null).toBe(alert ? text : null);
    if (text) expect(screen.getByText(text)).toBeTruthy();
  });

  it("ties the control to its message", () => {
    render(
      <Field label="E-mail" error="Informe um e-mail válido">
        {(id, aria) => <TextInput id={id} {...aria} />}
      </Field>,
    );
    const input = screen.getByLabelText("E-mail");
    expect(input.getAttribute("aria-invalid")).toBe("true");
    expect(document.getElementById(input.getAttribute("aria-describedby")!)?.textContent).toBe("Informe um e-mail válido");
  });

  it("gives each field its own id", () => {
    render(
      <>
        <Field label="A">{(id) => <TextInput id={id} />}</Field>
        <Field label="B">{(id) => <TextInput id={id} />}</Field>
      </>,
    );
    expect(screen.getByLabelText("A")).not.toBe(screen.getByLabelText("B"));
  });

  it("inputs have autocompletion off unless asked", () => {
    render(<TextInput aria-label="x" />);
    expect(screen.getByLabelText("x").getAttribute("autocomplete")).toBe("off");
  });
});

describe("Switch", () => {
  it("asks for the opposite and does not change by itself", () => {
    const onChange = vi.fn();
    render(<Switch checked={false} onChange={onChange} label="Ícones" />);
    const s = screen.getByRole("switch", { name: "Ícones" });
    fireEvent.click(s);
    expect(onChange).toHaveBeenCalledWith(true);
    expect(s.getAttribute("aria-checked")).toBe("false");
  });

  it("follows its owner", () => {
    function Owner() {
      const [on, setOn] = useState(true);
      return <Switch checked={on} onChange={setOn} label="x" />;
    }
    render(<Owner />);
    fireEvent.click(screen.getByRole("switch"));
    expect(screen.getByRole("switch").getAttribute("aria-checked")).toBe("false");
  });
});

describe("Button", () => {
  it.each([
    [{ loading: true }, true],
    [{ disabled: true }, true],
    [{}, false],
  ])("%j disabled: %s", (props, disabled) => {
    const onClick = vi.fn();
    render(
      <Button {...props} onClick={onClick}>
        Salvar
      </Button>,
    );
    const b = screen.getByRole("button", { name: "Salvar" }) as HTMLButtonElement;
    expect(b.disabled).toBe(disabled);
    expect(b.hasAttribute("type")).toBe(false);
  });
});

describe("status parts", () => {
  it.each([
    [0, 0, "Muito fraca"],
    [1, 1, "Fraca"],
    [2, 2, "Razoável"],
    [3, 3, "Forte"],
    [4, 4, "Muito forte"],
  ])("score %i colours %i segments, label %j", (score, coloured, label) => {
    const { container } = render(<StrengthMeter score={score} />);
    expect(container.querySelectorAll(".ts-meter-bar")).toHaveLength(4);
    expect(container.querySelectorAll(".ts-meter-bar[class*='ts-meter-']:not([class='ts-meter-bar'])")).toHaveLength(coloured);
    expect(screen.getByText(label)).toBeTruthy();
  });

  it("loading state is a named status", () => {
    render(<LoadingState label="Abrindo o cofre" />);
    expect(screen.getByRole("status", { name: "Abrindo o cofre" })).toBeTruthy();
  });

  it("badge defaults to muted", () => {
    render(<Badge>x</Badge>);
    expect(screen.getByText("x").className).toContain("ts-tone-muted");
  });
});

describe("icons", () => {
  it.each(Object.keys(icons) as IconName[])("%s draws a hidden line icon", (name) => {
    const { container } = render(<Icon name={name} />);
    const svg = container.querySelector("svg");
    expect(svg).not.toBeNull();
    expect(svg!.getAttribute("aria-hidden")).toBe("true");
  });
});

describe("dialog widths", () => {
  it.each([
    [{ wide: true, size: "lg" as const }, "ts-dialog-wide"],
    [{ size: "lg" as const }, "ts-dialog-lg"],
    [{}, null],
  ])("%j -> %s", (props, cls) => {
    render(<Dialog open onClose={() => {}} title="T" footer={<button>Ok</button>} {...props} />);
    const panel = screen.getByRole("dialog");
    expect(panel.classList.contains("ts-dialog-wide")).toBe(cls === "ts-dialog-wide");
    expect(panel.classList.contains("ts-dialog-lg")).toBe(cls === "ts-dialog-lg");
  });
});
