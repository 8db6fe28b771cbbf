import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { TabPanel, Tabs } from "./Tabs";

afterEach(cleanup);

type Fruit = "apple" | "pear" | "plum";
const fruits = [
  { id: "apple", label: "Maçã" },
  { id: "pear", label: "Pera" },
  { id: "plum", label: "Ameixa" },
] as const;

function Fruits({ start = "apple" as Fruit, onSelect = (_: Fruit) => {} }) {
  const [shown, setShown] = useState<Fruit>(start);
  return (
    <>
      <Tabs
        tabs={fruits}
        selected={shown}
        onSelect={(id) => {
          onSelect(id);
          setShown(id);
        }}
        label="Frutas"
        idBase="fruit"
      />
      <TabPanel idBase="fruit" selected={shown}>
        <p>{`painel ${shown}`}</p>
      </TabPanel>
    </>
  );
}

const tab = (name: string) => screen.getByRole("tab", { name });
const selectedName = () => screen.getByRole("tab", { selected: true }).textContent;

describe("Tabs", () => {
  it("names the list, links each tab to its panel and leaves one Tab stop, on the selected tab", () => {
    render(<Fruits start="pear" />);
    expect(screen.getByRole("tablist", { name: "Frutas" })).toBeTruthy();
    expect(screen.getAllByRole("tab").map((t) => [t.getAttribute("aria-selected"), t.tabIndex])).toEqual([
      ["false", -1],
      ["true", 0],
      ["false", -1],
    ]);
    const panel = screen.getByRole("tabpanel", { name: "Pera" });
    expect(tab("Pera").getAttribute("aria-controls")).toBe(panel.id);
    expect(panel.textContent).toBe("painel pear");
  });

  it("selects a clicked tab and shows its panel", () => {
    render(<Fruits />);
    fireEvent.click(tab("Ameixa"));
    expect(selectedName()).toBe("Ameixa");
    expect(screen.getByRole("tabpanel", { name: "Ameixa" }).textContent).toBe("painel plum");
  });

  it.each([
    ["ArrowRight", "apple", "Pera"],
    ["ArrowRight", "plum", "Maçã"],
    ["ArrowLeft", "pear", "Maçã"],
    ["ArrowLeft", "apple", "Ameixa"],
    ["Home", "plum", "Maçã"],
    ["End", "apple", "Ameixa"],
  ] as const)("%s from %s selects and focuses %s", (key, start, expected) => {
    render(<Fruits start={start} />);
    const from = screen.getByRole("tab", { selected: true });
    from.focus();
    fireEvent.keyDown(from, { key });
    expect(selectedName()).toBe(expected);
    expect(document.activeElement).toBe(tab(expected));
    expect(tab(expected).tabIndex).toBe(0);
  });

  it.each(["ArrowDown", "ArrowUp", "Enter", "a"])("leaves %s alone", (key) => {
    const picked: Fruit[] = [];
    render(<Fruits onSelect={(id) => picked.push(id)} />);
    const event = fireEvent.keyDown(tab("Maçã"), { key });
    expect(event).toBe(true);
    expect(picked).toEqual([]);
  });

  it("leaves an arrow with a modifier to the page", () => {
    const picked: Fruit[] = [];
    render(<Fruits onSelect={(id) => picked.push(id)} />);
    fireEvent.keyDown(tab("Maçã"), { key: "ArrowRight", altKey: true });
    expect(picked).toEqual([]);
  });
});
