import { afterEach, describe, expect, it } from "vitest";
import { openFileDialog, saveFileDialog } from "./dialogs";
import { FakeBridge, uninstallBridge } from "./fake-bridge";

afterEach(uninstallBridge);

describe("file dialogs", () => {
  it.each([
    ["open", openFileDialog, "plugin:dialog|open"],
    ["save", saveFileDialog, "plugin:dialog|save"],
  ] as const)("%s sends {options} to %s and freezes the options", async (_n, fn, command) => {
    const bridge = new FakeBridge().answer(command, () => "/tmp/x.txt").install();
    const options = { defaultPath: "tessary.db", filters: [{ name: "Cofre do Tessary", extensions: ["db"] }] };
    await expect(fn(options)).resolves.toBe("/tmp/x.txt");
    expect(bridge.calls).toEqual([{ command, args: { options } }]);
    expect(Object.isFrozen(options)).toBe(true);
    expect(() => {
      (options as { defaultPath: string }).defaultPath = "other";
    }).toThrow(TypeError);
  });

  it("a cancelled dialog answers null", async () => {
    new FakeBridge()
      .answer("plugin:dialog|open", () => null)
      .answer("plugin:dialog|save", () => null)
      .install();
    await expect(openFileDialog({ directory: true })).resolves.toBeNull();
    await expect(saveFileDialog({})).resolves.toBeNull();
  });

  it("the open dialog answers a list with multiple", async () => {
    new FakeBridge().answer("plugin:dialog|open", () => ["/a", "/b"]).install();
    await expect(openFileDialog({ multiple: true })).resolves.toEqual(["/a", "/b"]);
  });
});
