import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { defaultPostgresForm, type PostgresForm } from "../api/postgres-url";
import { FakeBridge, uninstallBridge } from "../bridge/fake-bridge";
import { commandCalls, settle } from "../stores/test-bridge";
import { PostgresFields } from "./PostgresFields";

afterEach(() => {
  cleanup();
  uninstallBridge();
});

function Form({ place, initial }: { place: "wizard" | "settings"; initial: PostgresForm }) {
  const [form, setForm] = useState(initial);
  return <PostgresFields value={form} onChange={setForm} place={place} />;
}

describe("PostgresFields' CA file", () => {
  it.each([
    ["the wizard", "wizard", "Escolher…", "Escolher…", ["crt", "pem", "cer"]],
    ["the storage tab", "settings", "Certificado da CA", "Trocar certificado", ["crt", "pem"]],
  ] as const)("%s asks for it with its own labels and filter", async (_label, place, before, after, extensions) => {
    const bridge = new FakeBridge().answer("plugin:dialog|open", () => "/home/ana/empresa-ca.pem").install();
    render(<Form place={place} initial={{ ...defaultPostgresForm }} />);
    fireEvent.click(screen.getByRole("button", { name: before }));
    await act(settle);
    expect(commandCalls(bridge, "plugin:dialog|open")[0].args.options).toMatchObject({ filters: [{ name: "Certificado", extensions }] });
    expect(screen.getByRole("button", { name: after })).toBeTruthy();
    // The wizard shows the file in its read-only field, the storage tab beside its button.
    const field = screen.queryByLabelText<HTMLInputElement>("Certificado da autoridade (CA)");
    if (place === "wizard") expect(field?.value).toBe("/home/ana/empresa-ca.pem");
    else {
      expect(field).toBeNull();
      expect(screen.getByText("/home/ana/empresa-ca.pem")).toBeTruthy();
    }
  });
});
