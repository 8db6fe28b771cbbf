import { fireEvent } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { pushDialog } from "./dialog-stack";
import { TOOLTIP_DELAY_MS, installTooltips, placeTooltip } from "./tooltip";

describe("placeTooltip", () => {
  const viewport = { width: 800, height: 600 };
  const tip = { width: 120, height: 24 };
  const rect = (left: number, top: number, width = 32, height = 32) => ({ left, top, right: left + width, bottom: top + height });
  it.each([
    ["centred below an element in the middle", rect(384, 100), { top: 140, left: 340 }],
    ["kept inside the right edge", rect(780, 100, 20), { top: 140, left: 672 }],
    ["kept inside the left edge", rect(0, 100), { top: 140, left: 8 }],
    ["above an element at the bottom", rect(384, 570, 32, 24), { top: 538, left: 340 }],
  ])("%s", (_label, anchor, expected) => {
    // Measured elements give a DOMRect, whose sides live on its prototype.
    const measured = new DOMRect(anchor.left, anchor.top, anchor.right - anchor.left, anchor.bottom - anchor.top);
    expect(placeTooltip(measured, tip, viewport)).toEqual(expected);
    const place = placeTooltip(anchor, tip, viewport);
    expect(place).toEqual(expected);
    expect(place.left).toBeGreaterThanOrEqual(8);
    expect(place.left + tip.width).toBeLessThanOrEqual(viewport.width - 8);
  });
});

describe("page tooltips", () => {
  let stop: () => void;
  let button: HTMLButtonElement;
  const tipShown = () => {
    const tip = document.getElementById("ts-tooltip");
    return tip && !tip.hidden ? tip.textContent : null;
  };
  const hover = (el: Element) => {
    fireEvent.pointerOver(el);
    vi.advanceTimersByTime(TOOLTIP_DELAY_MS);
  };

  beforeEach(() => {
    vi.useFakeTimers();
    stop = installTooltips();
    button = document.createElement("button");
    button.title = "Bloquear";
    document.body.appendChild(button);
  });
  afterEach(() => {
    stop();
    document.body.replaceChildren();
    vi.useRealTimers();
  });

  it("shows after the delay in place of the web view's own, keeping the element's name", () => {
    fireEvent.pointerOver(button);
    expect(button.hasAttribute("title")).toBe(false);
    expect(button.getAttribute("aria-label")).toBe("Bloquear");
    expect(tipShown()).toBeNull();
    vi.advanceTimersByTime(TOOLTIP_DELAY_MS);
    expect(tipShown()).toBe("Bloquear");
    expect(button.getAttribute("aria-describedby")).toBe("ts-tooltip");
    fireEvent.pointerOut(button, { relatedTarget: document.body });
    expect(tipShown()).toBeNull();
    expect(button.getAttribute("title")).toBe("Bloquear");
    expect(button.hasAttribute("aria-label")).toBe(false);
  });

  it("leaves a name the element has of its own", () => {
    button.setAttribute("aria-label", "Fechar o cofre");
    hover(button);
    fireEvent.pointerOut(button, { relatedTarget: document.body });
    expect(button.getAttribute("aria-label")).toBe("Fechar o cofre");
  });

  it.each([
    ["a press", () => fireEvent.pointerDown(button)],
    ["a key", () => fireEvent.keyDown(document.body, { key: "Enter" })],
    ["a dialog opening", () => pushDialog({ order: 1, panel: () => null, onEscape: () => undefined })()],
  ])("hides on %s and stays hidden while the pointer rests on the element", (_label, act) => {
    hover(button);
    expect(tipShown()).toBe("Bloquear");
    act();
    expect(tipShown()).toBeNull();
    vi.advanceTimersByTime(TOOLTIP_DELAY_MS * 4);
    expect(tipShown()).toBeNull();
    // Leaving and coming back shows it again.
    fireEvent.pointerOut(button, { relatedTarget: document.body });
    hover(button);
    expect(tipShown()).toBe("Bloquear");
  });

  it("goes away with its element (the lock button when the unlock screen replaces the window)", async () => {
    hover(button);
    expect(tipShown()).toBe("Bloquear");
    button.remove();
    await vi.waitFor(() => expect(tipShown()).toBeNull());
  });

  it("keeps its text while the pointer moves onto an untitled child, inside a titled ancestor", () => {
    const outer = document.createElement("div");
    outer.title = "Lista";
    const icon = document.createElement("span");
    button.replaceWith(outer);
    outer.appendChild(button);
    button.appendChild(icon);
    hover(button);
    fireEvent.pointerOut(button, { relatedTarget: icon });
    fireEvent.pointerOver(icon);
    vi.advanceTimersByTime(TOOLTIP_DELAY_MS);
    expect(tipShown()).toBe("Bloquear");
    expect(outer.getAttribute("title")).toBe("Lista");
  });

  it("is never shown for an element that left before the delay ended", () => {
    fireEvent.pointerOver(button);
    button.remove();
    vi.advanceTimersByTime(TOOLTIP_DELAY_MS);
    expect(tipShown()).toBeNull();
  });
});
