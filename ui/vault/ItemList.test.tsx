import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initialVaultState, vaultStore } from "../stores/vault";
import { ItemList, OVERSCAN, ROW_HEIGHT } from "./ItemList";
import { item } from "./test-items";

const many = Array.from({ length: 10_000 }, (_, i) =>
  item(`i${i}`, { name: `Item ${String(i).padStart(5, "0")}`, hasTotp: i % 2 === 0, favorite: i === 1 }),
);

function show(items = many, change: Partial<typeof initialVaultState> = {}) {
  act(() => vaultStore.setState({ ...initialVaultState, items, tree: { type: "no-folder" }, loaded: true, ...change }));
  return render(<ItemList />);
}
const rows = () => screen.queryAllByRole("option");
const listbox = () => screen.getByRole("listbox", { name: "Itens" });
// A user's scroll of the list to `top`, and the next frame, where the list reads it.
const scrollTo = (box: HTMLElement, top: number) =>
  act(() => {
    box.scrollTop = top;
    fireEvent.scroll(box);
  });
const nextFrame = () => act(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())));

beforeEach(() => window.localStorage.clear());
afterEach(() => {
  cleanup();
  vaultStore.setState({ ...initialVaultState });
});

describe("ItemList", () => {
  it("draws only the rows in view out of 10,000, with the full count and height", () => {
    show();
    const drawn = rows().length;
    expect(drawn).toBeGreaterThan(5);
    expect(drawn).toBeLessThanOrEqual(Math.ceil(720 / ROW_HEIGHT) + 1 + 2 * OVERSCAN);
    expect(screen.getByText("10000 itens")).toBeTruthy();
    expect((listbox().firstElementChild as HTMLElement).style.height).toBe(`${10_000 * ROW_HEIGHT}px`);
    expect(rows()[0].textContent).toContain("Item 00000");
  });

  it("moves the window with the scroll in the next frame, before that frame is drawn, keeping the order", async () => {
    show();
    const box = listbox();
    scrollTo(box, 5000 * ROW_HEIGHT);
    // The offset is read at the start of the next frame and the rows are in
    // place by the frame's later callbacks, not in a task after its paint.
    const names = await act(() => new Promise<string[]>((resolve) => requestAnimationFrame(() => resolve(rows().map((r) => r.id)))));
    expect(names).toContain("item-row-i5000");
    expect(names).not.toContain("item-row-i0");
    expect(names.length).toBeLessThan(40);
    const indexes = names.map((n) => Number(n.replace("item-row-i", "")));
    expect(indexes).toEqual([...indexes].sort((a, b) => a - b));
  });

  it("draws for the window's height until measured, and again only for a list taller than that", () => {
    // The list's height as the observer reports it, after the frame's layout.
    let height = 0;
    const reports: (() => void)[] = [];
    const clientHeight = Object.getOwnPropertyDescriptor(Element.prototype, "clientHeight")!;
    const innerHeight = window.innerHeight;
    Object.defineProperty(Element.prototype, "clientHeight", { configurable: true, get: () => height });
    window.innerHeight = 500;
    vi.stubGlobal(
      "ResizeObserver",
      class {
        constructor(report: () => void) {
          reports.push(report);
        }
        observe() {}
        disconnect() {}
      },
    );
    const report = (to: number) => {
      height = to;
      act(() => reports.forEach((each) => each()));
    };
    const rowsFor = (px: number) => Math.ceil(px / ROW_HEIGHT) + 1 + OVERSCAN;
    try {
      show();
      expect(rows()).toHaveLength(rowsFor(500));
      // Shorter than the window: what is drawn stays, and the keys page by the list.
      report(300);
      expect(rows()).toHaveLength(rowsFor(500));
      fireEvent.keyDown(listbox(), { key: "PageDown" });
      expect(vaultStore.getState().selectedId).toBe(`i${Math.floor(300 / ROW_HEIGHT) - 1}`);
      // Taller than what is drawn: the rows it calls for.
      report(1000);
      expect(rows()).toHaveLength(rowsFor(1000));
    } finally {
      vi.unstubAllGlobals();
      window.innerHeight = innerHeight;
      Object.defineProperty(Element.prototype, "clientHeight", clientHeight);
    }
  });

  it.each([
    [["ArrowDown"], "i0"],
    [["ArrowDown", "ArrowDown", "ArrowDown"], "i2"],
    [["ArrowDown", "ArrowUp"], "i0"],
    [["End"], "i9999"],
    [["End", "ArrowUp"], "i9998"],
    [["End", "Home"], "i0"],
    [["PageDown"], "i12"],
  ])("keys %j select %s and keep it drawn", (keys, expected) => {
    show();
    for (const key of keys) fireEvent.keyDown(listbox(), { key });
    expect(vaultStore.getState().selectedId).toBe(expected);
    const row = document.getElementById(`item-row-${expected}`);
    expect(row?.getAttribute("aria-selected")).toBe("true");
    expect(listbox().getAttribute("aria-activedescendant")).toBe(`item-row-${expected}`);
  });

  // The listbox may only point at a row that is in the document: scrolled out
  // of the window, or moved away by a reload after a save, it points nowhere.
  it("names the active row only while that row is drawn", async () => {
    show(many, { selectedId: "i2" });
    const box = listbox();
    expect(box.getAttribute("aria-activedescendant")).toBe("item-row-i2");
    scrollTo(box, 5000 * ROW_HEIGHT);
    await nextFrame();
    expect(document.getElementById("item-row-i2")).toBeNull();
    expect(box.hasAttribute("aria-activedescendant")).toBe(false);
    // A reload that moves the selected item far down the list (a rename on save).
    scrollTo(box, 0);
    await nextFrame();
    act(() => vaultStore.setState({ items: [...many.slice(0, 2), ...many.slice(3, 9000), many[2]!, ...many.slice(9000)] }));
    expect(document.getElementById("item-row-i2")).toBeNull();
    expect(box.hasAttribute("aria-activedescendant")).toBe(false);
  });

  it("starts a new filter from the top, and leaves a scroll that is at the top alone", async () => {
    // Every write of an element's scroll, which lays the page out at once.
    const scrollTop = Object.getOwnPropertyDescriptor(Element.prototype, "scrollTop")!;
    const writes: number[] = [];
    Object.defineProperty(Element.prototype, "scrollTop", {
      ...scrollTop,
      set(value: number) {
        writes.push(value);
        scrollTop.set!.call(this, value);
      },
    });
    try {
      show();
      const box = listbox();
      // Never scrolled: a new filter writes nothing.
      act(() => vaultStore.getState().setSearch("item"));
      expect(writes).toStrictEqual([]);
      // Scrolled down, the next filter starts from the top, even before the
      // frame that reads the scroll.
      scrollTo(box, 5000 * ROW_HEIGHT);
      act(() => vaultStore.getState().setSearch("item 0001"));
      expect(box.scrollTop).toBe(0);
      expect(rows()[0].textContent).toContain("Item 00010");
      expect(writes).toStrictEqual([5000 * ROW_HEIGHT, 0]);
      // Scrolled back to the top by the user: nothing more to write.
      scrollTo(box, 3 * ROW_HEIGHT);
      await nextFrame();
      scrollTo(box, 0);
      await nextFrame();
      act(() => vaultStore.getState().setSearch("item 00"));
      expect(writes).toStrictEqual([5000 * ROW_HEIGHT, 0, 3 * ROW_HEIGHT, 0]);
      // Moved down by the keys: the next filter starts from the top again.
      fireEvent.keyDown(box, { key: "End" });
      act(() => vaultStore.getState().setSearch("item 0"));
      expect(box.scrollTop).toBe(0);
      expect(writes.at(-1)).toBe(0);
      expect(writes).toHaveLength(6);
    } finally {
      Object.defineProperty(Element.prototype, "scrollTop", scrollTop);
    }
  });

  it("selects a row on press and leaves editing", () => {
    show(many, { editing: "new" });
    fireEvent.click(rows()[3]);
    expect(vaultStore.getState()).toMatchObject({ selectedId: "i3", editing: null });
    expect(rows()[3].getAttribute("aria-selected")).toBe("true");
  });

  it("shows row marks: star, 2FA, type label and badges", () => {
    show([
      item("a", { favorite: true, hasTotp: true, syncState: "conflict" }),
      item("b", { cipherType: 3, syncState: "pending_update" }),
      item("c", { subtitle: "ana@x", syncState: "local" }),
    ]);
    const [a, b, c] = rows();
    expect(a.querySelector('[aria-label="Favorito"]')).toBeTruthy();
    expect(a.querySelector('[aria-label="Tem código 2FA"]')).toBeTruthy();
    expect(a.textContent).toContain("Conflito");
    expect(b.textContent).toContain("Cartão");
    expect(b.textContent).toContain("•");
    expect(c.textContent).toBe("cana@x");
    expect(screen.getByText("3 itens")).toBeTruthy();
  });

  it("removes each filter with its chip and offers to show everything when filters hide all", () => {
    show([item("a")], { mode: "favorites", typeFilter: 1, search: "   " });
    expect(screen.getByText("Há itens aqui, mas nenhum com Favoritos + Login + “   ”.", { normalizer: (t) => t })).toBeTruthy();
    fireEvent.click(document.querySelector('button[aria-label="Remover filtro “   ”"]') as HTMLElement);
    expect(vaultStore.getState().search).toBe("");
    fireEvent.click(screen.getByRole("button", { name: "Mostrar todos os itens" }));
    expect(vaultStore.getState()).toMatchObject({ mode: "all", typeFilter: null, search: "" });
    expect(screen.getByText("1 item")).toBeTruthy();
    expect(rows()).toHaveLength(1);
  });

  it("keeps the width in its limits and stores it from the handle", () => {
    window.localStorage.setItem("tessary.width.items", "500");
    show([item("a")]);
    const handle = screen.getByRole("separator", { name: /^Largura da lista de itens/ });
    expect(handle.getAttribute("aria-valuenow")).toBe("500");
    fireEvent.keyDown(handle, { key: "ArrowRight", shiftKey: true });
    expect(handle.getAttribute("aria-valuenow")).toBe("520");
    expect(window.localStorage.getItem("tessary.width.items")).toBe("520");
    fireEvent.pointerDown(handle, { clientX: 100, pointerId: 1 });
    fireEvent.pointerMove(handle, { clientX: -400, pointerId: 1 });
    expect(handle.getAttribute("aria-valuenow")).toBe("220");
    expect(window.localStorage.getItem("tessary.width.items")).toBe("520");
    fireEvent.pointerUp(handle, { clientX: -400, pointerId: 1 });
    expect(window.localStorage.getItem("tessary.width.items")).toBe("220");
    fireEvent.doubleClick(handle);
    expect(handle.getAttribute("aria-valuenow")).toBe("300");
  });

  it("is no Tab stop; Alt+Shift with the arrows resizes the list from anywhere in it, and the handle says so", () => {
    window.localStorage.setItem("tessary.width.items", "300");
    show([item("a")]);
    const handle = screen.getByRole("separator", { name: /^Largura da lista de itens/ });
    expect(handle.tabIndex).toBe(-1);
    expect(handle.getAttribute("aria-label")).toContain("Alt+Shift+←");
    expect(handle.title).toContain("Alt+Shift+→");
    const list = screen.getByRole("listbox", { name: "Itens" });
    expect(list.closest("section")!.getAttribute("aria-keyshortcuts")).toBe("Alt+Shift+ArrowLeft Alt+Shift+ArrowRight");
    fireEvent.keyDown(list, { key: "ArrowRight", altKey: true, shiftKey: true });
    expect(handle.getAttribute("aria-valuenow")).toBe("316");
    fireEvent.keyDown(list, { key: "ArrowLeft", altKey: true, shiftKey: true });
    fireEvent.keyDown(list, { key: "ArrowLeft", altKey: true, shiftKey: true });
    expect(handle.getAttribute("aria-valuenow")).toBe("284");
    expect(window.localStorage.getItem("tessary.width.items")).toBe("284");
    // Without both modifiers the arrows stay the list's own.
    fireEvent.keyDown(list, { key: "ArrowLeft", shiftKey: true });
    fireEvent.keyDown(list, { key: "ArrowLeft", altKey: true });
    expect(handle.getAttribute("aria-valuenow")).toBe("284");
  });

  it.each(["pointerCancel", "lostPointerCapture"] as const)("a drag ended by %s gives the page back its cursor and selection", (end) => {
    document.body.style.cursor = "progress";
    show([item("a")]);
    const handle = screen.getByRole("separator", { name: /^Largura da lista de itens/ });
    fireEvent.pointerDown(handle, { clientX: 100, pointerId: 1 });
    expect(document.body.style.cursor).toBe("col-resize");
    expect(document.body.style.userSelect).toBe("none");
    fireEvent.pointerMove(handle, { clientX: 150, pointerId: 1 });
    fireEvent[end](handle, { pointerId: 1 });
    expect(document.body.style.cursor).toBe("progress");
    expect(document.body.style.userSelect).toBe("");
    expect(window.localStorage.getItem("tessary.width.items")).toBe("350");
    // The drag is over: a later move does not resize.
    fireEvent.pointerMove(handle, { clientX: 400, pointerId: 1 });
    expect(handle.getAttribute("aria-valuenow")).toBe("350");
    document.body.style.cursor = "";
  });
});
