// Names and icon kinds of the account server's device type numbers; the
// audit log names its events' devices with the same table.

export type DeviceKind = "phone" | "computer" | "browser";

export const deviceTypeNames: Readonly<Record<number, string>> = {
  0: "Android",
  1: "iOS",
  2: "Extensão Chrome",
  3: "Extensão Firefox",
  4: "Extensão Opera",
  5: "Extensão Edge",
  6: "Tessary para Windows",
  7: "Desktop macOS",
  8: "Desktop Linux",
  9: "Navegador Chrome",
  10: "Navegador Firefox",
  11: "Navegador Opera",
  12: "Navegador Edge",
  13: "Navegador IE",
  14: "Navegador Safari",
  15: "Navegador Vivaldi",
  16: "Extensão Vivaldi",
  17: "Extensão Safari",
  18: "UWP",
  19: "Navegador",
  20: "Android Amazon",
  21: "Extensão UWP",
  22: "SDK",
};

export function deviceTypeName(type: number): string {
  return Object.hasOwn(deviceTypeNames, type) ? deviceTypeNames[type]! : `Dispositivo #${type}`;
}

const phones = new Set([0, 1, 20]);
const computers = new Set([6, 7, 8, 22]);

export function deviceKind(type: number): DeviceKind {
  if (phones.has(type)) return "phone";
  if (computers.has(type)) return "computer";
  return "browser";
}
