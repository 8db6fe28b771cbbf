import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { useRovingFocus } from "./use-roving-focus";

afterEach(cleanup);

function Group({ labels, current, onRender }: { labels: string[]; current?: string; onRender(): void }) {
  onRender();
  const { setGroup, onKeyDown, onFocus } = useRovingFocus<HTMLDivElement>();
  return (
    <div ref={setGroup} onKeyDown={onKeyDown} onFocus={onFocus}>
      {labels.map((label) => (
        <button key={label} type="button" aria-current={label === current || undefined}>
          {label}
        </button>
      ))}
    </div>
  );
}

const stops = () =>
  screen
    .getAllByRole("button")
    .filter((button) => button.tabIndex === 0)
    .map((button) => button.textContent);

describe("useRovingFocus", () => {
  it("makes one Tab stop when the group first commits, without rendering its owner again", () => {
    let renders = 0;
    render(<Group labels={["Um", "Dois", "Três"]} current="Dois" onRender={() => renders++} />);
    // A large tree pays a whole second render for an owner that re-renders when its element arrives.
    expect(renders).toBe(1);
    expect(stops()).toEqual(["Dois"]);
  });

  it("keeps the stop on the button focused last as the buttons change, and moves with the arrows", () => {
    function Owner() {
      const [labels, setLabels] = useState(["Um", "Dois", "Três"]);
      return (
        <>
          <Group labels={labels} onRender={() => undefined} />
          <p onClick={() => setLabels(["Zero", ...labels])}>mais</p>
        </>
      );
    }
    render(<Owner />);
    expect(stops()).toEqual(["Um"]);
    const tres = screen.getByRole("button", { name: "Três" });
    fireEvent.focus(tres);
    expect(stops()).toEqual(["Três"]);
    fireEvent.click(screen.getByText("mais"));
    expect(stops()).toEqual(["Três"]);
    tres.focus();
    fireEvent.keyDown(tres, { key: "ArrowDown" });
    expect(document.activeElement?.textContent).toBe("Zero");
  });

  it.each([
    ["ArrowUp", "Três", "Um"],
    ["ArrowDown", "Um", "Três"],
    ["Home", "Quatro", "Três"],
    ["End", "Um", "Três"],
  ])("passes over a button that cannot take the focus on %s", (key, from, to) => {
    render(<Group labels={["Um", "Dois", "Três", "Quatro"]} onRender={() => undefined} />);
    // As a button hidden by the style sheet: focusing it leaves the focus where it was.
    const hidden = (name: string) => (screen.getByRole("button", { name }).focus = () => undefined);
    hidden("Dois");
    hidden(key === "Home" ? "Um" : "Quatro");
    const start = screen.getByRole("button", { name: from });
    start.focus();
    fireEvent.keyDown(start, { key });
    expect(document.activeElement?.textContent).toBe(to);
  });
});
