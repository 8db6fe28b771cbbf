import { useState } from "react";
import { api } from "../api";
import type { CipherData, ConflictChoice } from "../api/types";
import { Button, Card, LoadingState, formatDateTime, notify, useLoad, notifyFailure } from "../kit";
import { vaultStore } from "../stores";
import { conflictDifferences } from "./differences";
import "./conflicts.css";

const str = (value: unknown): string => (typeof value === "string" ? value : "");

/** One version of a conflicting item: its name, user name and the start of its notes. */
export function ConflictSideCard({ title, data }: { title: string; data: CipherData }) {
  const login = typeof data.Login === "object" && data.Login !== null ? (data.Login as Record<string, unknown>) : {};
  const username = str(login.Username);
  const notes = str(data.Notes);
  return (
    <div className="ts-conflict-side">
      <div className="ts-section-heading">{title}</div>
      <div className="ts-conflict-name selectable">{str(data.Name)}</div>
      {username !== "" && <div className="ts-conflict-user selectable">{username}</div>}
      {notes !== "" && <div className="ts-conflict-notes selectable">{notes}</div>}
    </div>
  );
}

const choices: { choice: ConflictChoice; label: string; variant: "outline" | "primary" }[] = [
  { choice: "server", label: "Manter a do servidor", variant: "outline" },
  { choice: "local", label: "Manter a deste computador", variant: "outline" },
  { choice: "both", label: "Manter as duas", variant: "primary" },
];

/** The items changed here and on another device before a sync, each resolved by the user's choice. */
export function ConflictsView() {
  // A failed list is told in a toast; the view stays loading.
  const { data: list, reload } = useLoad(() => api.conflicts(), "conflicts", {
    onError: (message) => notifyFailure("carregar os conflitos", message),
  });
  const [resolving, setResolving] = useState<string | null>(null);

  const resolve = async (cipherId: string, choice: ConflictChoice) => {
    setResolving(cipherId);
    try {
      await api.resolveConflict(cipherId, choice);
      notify.success("Conflito resolvido — será enviado na próxima sincronização");
      reload();
      await vaultStore.getState().load();
    } catch (failure) {
      notifyFailure("resolver o conflito", failure);
    } finally {
      setResolving(null);
    }
  };

  if (list === null) return <LoadingState />;

  return (
    <div className="ts-conflicts">
      <h1 className="ts-conflicts-title">Conflitos de sincronização</h1>
      <p className="ts-conflicts-intro">Estes itens foram alterados aqui e em outro dispositivo antes de sincronizar. Escolha qual versão manter.</p>
      {list.length === 0 ? (
        <p className="ts-conflicts-empty">Nenhum conflito pendente.</p>
      ) : (
        list.map((conflict) => {
          const differences = conflictDifferences(conflict.local, conflict.server);
          const busy = resolving === conflict.cipherId;
          return (
            <Card key={conflict.cipherId} className="ts-conflict" data-conflict={conflict.cipherId}>
              <p className="ts-conflict-when">
                {"Detectado em " + formatDateTime(conflict.detectedAt)}
                {differences.length > 0 && " · diferenças: " + differences.join(", ")}
              </p>
              <div className="ts-conflict-sides">
                <ConflictSideCard title="Neste computador" data={conflict.local} />
                <ConflictSideCard title="No servidor" data={conflict.server} />
              </div>
              <div className="ts-conflict-actions">
                {choices.map(({ choice, label, variant }) => (
                  <Button
                    key={choice}
                    type="button"
                    size="sm"
                    variant={variant}
                    loading={busy}
                    onClick={() => void resolve(conflict.cipherId, choice)}
                  >
                    {label}
                  </Button>
                ))}
              </div>
            </Card>
          );
        })
      )}
    </div>
  );
}
