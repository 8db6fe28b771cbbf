import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { Dialog } from "./Dialog";
import { DropdownMenu, type MenuEntry } from "./DropdownMenu";
import { placeMenu } from "./place-menu";

afterEach(cleanup);

describe("placeMenu", () => {
  const vp = { width: 1000, height: 800 };
  const menu = { width: 240, height: 200 };
  const at = (top: number, left = 100, h = 30, w = 80) => ({ top, bottom: top + h, left, right: left + w });
  it.each([
    ["below when it fits", at(100), "bottom", "start", { top: 138, left: 100 }],
    ["above when the bottom edge is near", at(700), "bottom", "start", { top: 492, left: 100 }],
    ["top placement above", at(500), "top", "start", { top: 292, left: 100 }],
    ["top placement falls back below", at(50), "top", "start", { top: 88, left: 100 }],
    ["end alignment lines up right edges", at(100, 500), "bottom", "end", { top: 138, left: 340 }],
    ["end alignment never crosses the left margin", at(100, 0, 30, 40), "bottom", "end", { top: 138, left: 8 }],
    ["right edge clamped", at(100, 900), "bottom", "start", { top: 138, left: 752 }],
  ] as const)("%s", (_n, anchor, placement, align, expected) => {
    expect(placeMenu(anchor, menu, vp, placement, align)).toEqual(expected);
  });

  it("fits neither side: keeps the asked side, clamped to the margin", () => {
    const tall = { width: 240, height: 500 };
    expect(placeMenu(at(300), tall, { width: 1000, height: 700 }, "bottom")).toEqual({ top: 192, left: 100 });
    expect(placeMenu(at(300), { width: 240, height: 900 }, { width: 1000, height: 700 }, "top").top).toBe(8);
  });
});

function Harness({ onPick = () => {}, placement }: { onPick?: (k: string) => void; placement?: "bottom" | "top" }) {
  const entries: MenuEntry[] = [
    { key: "a", label: "Editar", onSelect: () => onPick("a") },
    "separator",
    { key: "c", render: <span>Cabeçalho</span> },
    { key: "b", label: "Copiar", hint: "Ctrl+C", onSelect: () => onPick("b") },
    { key: "d", label: "Excluir", danger: true, onSelect: () => onPick("d") },
  ];
  return (
    <>
      <DropdownMenu
        label="Ações"
        entries={entries}
        placement={placement}
        trigger={({ open, toggle, ref }) => (
          <button ref={ref} aria-expanded={open} onClick={toggle}>
            Mais
          </button>
        )}
      />
      <button>Fora</button>
    </>
  );
}

async function openMenu() {
  vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame"] });
  const opener = screen.getByText("Mais");
  opener.focus();
  fireEvent.click(opener);
  await act(async () => {
    vi.advanceTimersToNextFrame();
  });
  vi.useRealTimers();
  return opener;
}

describe("DropdownMenu", () => {
  it("focuses the first item and wraps with the arrows, skipping custom entries", async () => {
    render(<Harness />);
    await openMenu();
    const menu = screen.getByRole("menu", { name: "Ações" });
    const items = screen.getAllByRole("menuitem");
    expect(items.map((i) => i.textContent)).toEqual(["Editar", "CopiarCtrl+C", "Excluir"]);
    expect(document.activeElement).toBe(items[0]);
    fireEvent.keyDown(menu, { key: "ArrowUp" });
    expect(document.activeElement).toBe(items[2]);
    fireEvent.keyDown(menu, { key: "ArrowDown" });
    expect(document.activeElement).toBe(items[0]);
    fireEvent.keyDown(menu, { key: "End" });
    expect(document.activeElement).toBe(items[2]);
    fireEvent.keyDown(menu, { key: "Home" });
    expect(document.activeElement).toBe(items[0]);
    expect(screen.getByRole("separator")).toBeTruthy();
  });

  it("Escape closes and gives focus back to the trigger", async () => {
    render(<Harness />);
    const opener = await openMenu();
    fireEvent.keyDown(screen.getByRole("menu"), { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it("choosing an item closes first, then runs it", async () => {
    const picked: string[] = [];
    render(<Harness onPick={(k) => picked.push(`${k}:${screen.queryByRole("menu") ? "open" : "closed"}`)} />);
    await openMenu();
    fireEvent.click(screen.getByText("Copiar"));
    expect(picked).toEqual(["b:open"]);
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("a press outside closes it without moving focus back", async () => {
    render(<Harness />);
    await openMenu();
    const outside = screen.getByText("Fora");
    fireEvent.mouseDown(outside);
    outside.focus();
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(outside);
  });

  it("Escape in a menu inside a dialog closes only the menu", async () => {
    const onClose = vi.fn();
    function InDialog() {
      const [open] = useState(true);
      return (
        <Dialog open={open} onClose={onClose} title="D">
          <Harness />
        </Dialog>
      );
    }
    render(<InDialog />);
    await openMenu();
    fireEvent.keyDown(screen.getByRole("menu"), { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe("DropdownMenu beside where toasts stand", () => {
  // In jsdom's 1024×768 window the opener lies at 400–430 from 100 to 180 (or at the sidebar's foot, 700–730 from 10 to 50), and the
  // menu is 240×200: below it spans 438–638 and 100–340, above 192–392.
  const rect = (top: number, height: number, left: number, width: number) =>
    ({ top, bottom: top + height, left, right: left + width, width, height, x: left, y: top, toJSON: () => ({}) }) as DOMRect;
  type Zone = readonly [top: number, left: number] | null;
  function mockLayout(zone: Zone, atFoot: boolean) {
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
      if (this.getAttribute("role") === "menu") return rect(0, 200, 0, 240);
      if (this.classList.contains("ts-toast-zone") && zone) return rect(zone[0], 768 - zone[0], zone[1], 1024 - zone[1]);
      if (this.textContent !== "Mais") return rect(0, 0, 0, 0);
      return atFoot ? rect(700, 30, 10, 40) : rect(400, 30, 100, 80);
    });
  }
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
  });

  it.each([
    ["with no toast area it opens below its opener", null, false, "bottom", "438px"],
    ["below, when that stays clear of the toasts' zone", [648, 0], false, "bottom", "438px"],
    ["above, when below would reach into the zone", [600, 300], false, "bottom", "192px"],
    ["below, when the zone lies beside it although lower than its top", [600, 360], false, "bottom", "438px"],
    ["from the sidebar's foot, right above its opener", [648, 300], true, "top", "492px"],
  ] as const)("%s", async (_n, zone, atFoot, placement, top) => {
    mockLayout(zone, atFoot);
    render(
      <>
        {zone && <div className="ts-toast-zone" />}
        <Harness placement={placement} />
      </>,
    );
    await openMenu();
    expect(screen.getByRole("menu").style.top).toBe(top);
  });
});
