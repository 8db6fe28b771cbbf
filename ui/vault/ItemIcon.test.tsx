import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge, uninstallBridge } from "../bridge/fake-bridge";
import { ICON_BATCH_DELAY_MS, siteIconStore } from "../stores/site-icons";
import { initialStatusState, statusStore } from "../stores/status";
import { appStatus, commandCalls, settle } from "../stores/test-bridge";
import { contrastRatio, readableInk } from "../theme";
import { ItemIcon, hostOfUri, iconColor, iconInitials, initialsPalette, initialsStyle } from "./ItemIcon";

describe("hostOfUri", () => {
  it.each([
    ["WWW.Exemplo.COM.br/entrar?x=1", "exemplo.com.br"],
    ["https://www.banco.com.br:8443/a", "banco.com.br"],
    ["ftp://arquivos.exemplo.org/pasta", "arquivos.exemplo.org"],
    ["Android+App://app.exemplo.com", "app.exemplo.com"],
    ["exemplo.com", "exemplo.com"],
    ["http://münchen.de", "xn--mnchen-3ya.de"],
    ["www.", null],
    ["ftp://", null],
    ["https://", null],
    ["http://exa mple.com", null],
    ["", null],
    [null, null],
    [undefined, null],
  ])("%j gives %j", (uri, host) => {
    expect(hostOfUri(uri)).toBe(host);
  });
});

describe("iconInitials", () => {
  it.each([
    ["Banco do Brasil", "BD"],
    ["Mercado-Livre", "ML"],
    ["nubank2", "NU"],
    ["x", "X"],
    ["  ***  ", "?"],
    ["", "?"],
    ["ílha éter", "ÍÉ"],
    ["(Gmail) trabalho", "GT"],
  ])("%j gives %j", (name, initials) => {
    expect(iconInitials(name)).toBe(initials);
  });
});

describe("iconColor", () => {
  it("gives one palette colour per name whatever its letter case", () => {
    expect(iconColor("GitHub")).toBe(iconColor("github"));
    expect(iconColor("GITHUB")).toBe(iconColor("gitHub"));
    expect(iconColor("")).toBe("#1d2939");
    // Long names wrap the hash at 32 bits rather than losing precision.
    const long = "a".repeat(500);
    expect(iconColor(long)).toBe(iconColor(long.toUpperCase()));
    expect(iconColor(long)).toMatch(/^#[0-9a-f]{6}$/);
  });
});

describe("initials ink", () => {
  // Every palette colour, and pale and saturated colours beyond it, get the
  // ink with the better contrast, which reaches 4.5:1 on all of them.
  it.each<[string, string]>([
    ...initialsPalette.map((background): [string, string] => [background, "#ffffff"]),
    ["#f5c400", "#101828"],
    ["#ffffff", "#101828"],
    ["#7ad3ff", "#101828"],
    ["#000000", "#ffffff"],
  ])("on %s writes %s", (background, ink) => {
    expect(readableInk(background)).toBe(ink);
    expect(contrastRatio(ink, background)).toBeGreaterThanOrEqual(4.5);
  });

  it("gives the square its colour and ink together, inline", () => {
    const { container } = render(<ItemIcon type={1} name="Banco Vermelho" />);
    const avatar = container.querySelector<HTMLElement>(".ts-avatar")!;
    expect(initialsStyle("Banco Vermelho").background).toBe(iconColor("Banco Vermelho"));
    expect(avatar.style.color).not.toBe("");
    expect(avatar.style.background).not.toBe("");
    cleanup();
  });
});

const png = "data:image/png;base64,iVBORw0KGgo=";

/** What the avatars under `root` show: initials, or "img"/"glyph". */
function shown(root: Element): string {
  return [...root.querySelectorAll(".ts-avatar")]
    .map((el) => el.getAttribute("data-initials") ?? (el.querySelector("img") ? "img" : "glyph"))
    .join(",");
}

function iconBridge(answer: (hosts: string[]) => Record<string, string | null>) {
  return new FakeBridge().answer("site_icons", (args) => answer(args.hosts as string[])).install();
}
const asked = (bridge: FakeBridge) => commandCalls(bridge, "site_icons").map((c) => c.args.hosts);

async function elapse(ms = ICON_BATCH_DELAY_MS) {
  await act(async () => {
    vi.advanceTimersByTime(ms);
    await settle();
  });
}

function logins(hosts: string[]) {
  return hosts.map((host, i) => <ItemIcon key={`${host}-${i}`} type={1} name={`Site ${i}`} host={host} />);
}

beforeEach(() => {
  vi.useFakeTimers();
  siteIconStore.getState().clear();
  statusStore.setState({ ...initialStatusState, status: appStatus(), loading: false });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  uninstallBridge();
  statusStore.setState({ ...initialStatusState });
});

describe("ItemIcon", () => {
  it("forty logins in one render cost one call in render order; ten more later cost a second call with only those", async () => {
    const bridge = iconBridge(() => ({}));
    const first = Array.from({ length: 40 }, (_, i) => `s${i}.exemplo.com`);
    const more = Array.from({ length: 10 }, (_, i) => `m${i}.exemplo.com`);
    const view = render(<div>{logins(first)}</div>);
    await elapse();
    await elapse(100);
    view.rerender(<div>{logins([...first, ...more])}</div>);
    await elapse();
    expect(asked(bridge)).toStrictEqual([first, more]);
  });

  it("asks once for a host shared by two logins, and not at all for a third after the answer", async () => {
    const bridge = iconBridge(() => ({ "a.exemplo.com": png }));
    const view = render(<div>{logins(["a.exemplo.com", "a.exemplo.com"])}</div>);
    await elapse();
    view.rerender(<div>{logins(["a.exemplo.com", "a.exemplo.com", "a.exemplo.com"])}</div>);
    await elapse();
    expect(asked(bridge)).toStrictEqual([["a.exemplo.com"]]);
    expect(view.container.querySelectorAll("img")).toHaveLength(3);
  });

  it("shows the site's image once it arrives, and the initials when the image cannot be drawn", async () => {
    iconBridge(() => ({ "b.exemplo.com": png }));
    const view = render(<ItemIcon type={1} name="Banco Digital" host="b.exemplo.com" />);
    expect(shown(view.container)).toBe("BD");
    await elapse();
    const img = view.container.querySelector("img")!;
    expect(img.getAttribute("src")).toBe(png);
    expect(img.getAttribute("alt")).toBe("");
    expect(img.getAttribute("draggable")).toBe("false");
    fireEvent.error(img);
    expect(shown(view.container)).toBe("BD");
    // Another avatar of the same host tries the image again.
    const other = render(<ItemIcon type={1} name="Banco Digital" host="b.exemplo.com" />);
    expect(other.container.querySelector("img")).not.toBeNull();
  });

  it.each([
    ["the call fails", () => new FakeBridge().answer("site_icons", () => Promise.reject({ code: "NETWORK", message: "x" }))],
    ["the answer lacks the host", () => new FakeBridge().answer("site_icons", () => ({ "outro.com": png }))],
    ["the host has no icon", () => new FakeBridge().answer("site_icons", () => ({ "c.exemplo.com": null }))],
  ])("shows initials when %s, and does not ask again", async (_case, make) => {
    const bridge = make().install();
    render(<ItemIcon type={1} name="Conta" host="c.exemplo.com" />);
    await elapse();
    const again = render(<ItemIcon type={1} name="Conta" host="c.exemplo.com" />);
    await elapse();
    expect(shown(again.container)).toBe("CO");
    expect(asked(bridge)).toStrictEqual([["c.exemplo.com"]]);
  });

  it("with site icons switched off asks for nothing and shows initials", async () => {
    const bridge = iconBridge(() => ({ "d.exemplo.com": png }));
    const status = appStatus();
    statusStore.setState({ status: { ...status, settings: { ...status.settings, showIcons: false } } });
    const view = render(<div>{logins(["d.exemplo.com", "e.exemplo.com"])}</div>);
    await elapse();
    expect(asked(bridge)).toStrictEqual([]);
    expect(shown(view.container)).toBe("S0,S1");
  });

  it("asks while no status has arrived yet (icons count as on)", async () => {
    const bridge = iconBridge(() => ({}));
    statusStore.setState({ ...initialStatusState });
    render(<ItemIcon type={1} name="x" host="f.exemplo.com" />);
    await elapse();
    expect(asked(bridge)).toStrictEqual([["f.exemplo.com"]]);
  });

  it.each([
    [1, "Sem site", null, "SS", null],
    [1, "Vazio", "", "VA", null],
    [2, "Nota", "n.exemplo.com", "glyph", "lucide-sticky-note"],
    [3, "Cartão", "n.exemplo.com", "glyph", "lucide-credit-card"],
    [4, "Eu", null, "glyph", "lucide-id-card"],
    [5, "2FA", null, "glyph", "lucide-timer"],
    [9, "Outro", null, "glyph", "lucide-key-round"],
  ])("type %i named %j with host %j shows %j / glyph %s and asks nothing", async (type, name, host, text, glyph) => {
    const bridge = iconBridge(() => ({}));
    const view = render(<ItemIcon type={type} name={name} host={host} />);
    await elapse();
    expect(asked(bridge)).toStrictEqual([]);
    expect(shown(view.container)).toBe(text);
    expect(view.container.textContent).toBe("");
    const svg = view.container.querySelector("svg");
    if (glyph) expect(svg?.getAttribute("class")).toContain(glyph);
    else expect(svg).toBeNull();
    expect(view.container.firstElementChild?.getAttribute("aria-hidden")).toBe("true");
  });
});
