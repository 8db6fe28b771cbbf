import { Suspense, useEffect, useRef, useState, type FormEvent } from "react";
import { api } from "../api/api";
import type { ProfileSummary } from "../api/types";
import { Button, Card, Dialog, Field, Icon, LoadingState, Notice, PasswordField, SelectInput, useAction, useRefusal } from "../kit";
import { statusStore, useAppStatus } from "../stores/status";
import { vaultStore } from "../stores/vault";
import { onNetworkServer, vaultPlace } from "../shared/vault-place";
import { lazyComponent, lazyModule, whenIdle } from "../kit/lazy";
import { KeptUpdateFailure } from "../shared/UpdateFailure";
import "../setup/setup.css";

// Adding a vault and recovering with the code are rare: their forms (and the
// recovery kit) load when first opened.
const VaultStep = lazyComponent(() => import("../setup/VaultStep").then((m) => m.VaultStep));
const RecoveryCodeForm = lazyComponent(() => import("./RecoveryCodeForm").then((m) => m.RecoveryCodeForm));

// The form checks (and their schema library) are not part of the start-up
// script: they load in idle time while the screen waits for the password, or
// with the first unlock.
const formChecks = lazyModule(() => import("../validation"));

// Only a refusal the checks made is shown: they are here by then.
function passwordRefusal(password: string): string | null {
  const checks = formChecks.loaded();
  return checks ? checks.firstRefusal(checks.unlockSchema, { password }) : null;
}

function entryLabel(p: ProfileSummary): string {
  return p.name ? `${p.name} (${p.email})` : p.email;
}

/**
 * The e-mail, then the workspace of a synced vault (none without one) or
 * where a vault that does not sync stays (`lan`: on the network's server).
 */
export function subtitleOf(p: ProfileSummary, lan: boolean): string {
  const where = p.syncEnabled ? p.tenantSlug?.trim() : vaultPlace(lan);
  return where ? `${p.email} · ${where}` : p.email;
}

/** Opens a vault of the configured database with its master password. */
export function UnlockScreen() {
  const status = useAppStatus();
  const { profiles } = status;
  const [selectedId, setSelectedId] = useState(() => profiles.find((p) => p.id === status.lastProfileId)?.id ?? profiles[0]?.id ?? "");
  const [password, setPassword] = useState("");
  const { busy, error, setError, run } = useAction();
  const { refusal, refuse, clear } = useRefusal(password, passwordRefusal);
  const [adding, setAdding] = useState(false);
  const [recovering, setRecovering] = useState(false);

  const selected = profiles.find((p) => p.id === selectedId) ?? null;
  const formRef = useRef<HTMLFormElement>(null);
  // Bumped when the caret belongs in the password: after choosing a vault, and
  // back from "Adicionar cofre" (after the dialog handed focus to its opener).
  const [caretAsked, askCaret] = useState(0);
  useEffect(() => {
    if (caretAsked > 0) formRef.current?.querySelector<HTMLInputElement>(".ts-password-input")?.focus();
  }, [caretAsked]);

  // The password's check is built ahead too (a schema is made on its first use).
  useEffect(
    () =>
      whenIdle(() => {
        formChecks.load().then(
          ({ unlockSchema, validateInput }) => validateInput(unlockSchema, { password: "" }),
          () => undefined, // the unlock loads them again
        );
      }),
    [],
  );

  const unlock = async (e: FormEvent) => {
    e.preventDefault();
    clear();
    await run(async () => {
      // Checks already here run at once: the unlock then leaves the page
      // before the busy form is drawn, not after.
      const { unlockSchema, firstRefusal } = formChecks.loaded() ?? (await formChecks.load());
      const refused = firstRefusal(unlockSchema, { password });
      if (refused) {
        refuse(refused);
        return;
      }
      const next = await api.unlock(selectedId, password);
      // The main screen comes with the open vault's listing: its first render
      // then draws the rows, where one drawn before the listing would be laid
      // out and painted twice, and the listing's answer would wait behind it.
      const syncBefore = statusStore.getState().status?.sync;
      await vaultStore.getState().open();
      setPassword("");
      // A lock meanwhile emptied the store: the vault is closed again.
      if (!vaultStore.getState().loaded) return;
      // A sync that ended meanwhile is newer than the one the answer was built with.
      const sync = statusStore.getState().status?.sync;
      statusStore.getState().setStatus(sync !== syncBefore && sync ? { ...next, sync } : next);
    });
  };

  const vaultAdded = async () => {
    await statusStore.getState().refresh();
    setAdding(false);
    askCaret((n) => n + 1);
  };

  let body;
  if (profiles.length === 0) {
    body = (
      <>
        <Notice tone="primary">Nenhum cofre neste banco de dados.</Notice>
        <Button type="button" onClick={() => setAdding(true)}>
          <Icon name="plus" /> Criar cofre
        </Button>
      </>
    );
  } else if (recovering && selected) {
    body = (
      <Suspense fallback={<LoadingState />}>
        <RecoveryCodeForm
          profileId={selected.id}
          email={selected.email}
          onDone={(next) => statusStore.getState().setStatus(next)}
          onCancel={() => setRecovering(false)}
        />
      </Suspense>
    );
  } else {
    body = (
      <form ref={formRef} className="ts-form ts-unlock-form" onSubmit={unlock} autoComplete="off" noValidate>
        {profiles.length > 1 && (
          <Field label="Cofre">
            {(id, aria) => (
              <SelectInput
                id={id}
                {...aria}
                value={selectedId}
                onChange={(e) => {
                  setSelectedId(e.target.value);
                  // A refusal spoke of the vault left: it goes with the choice.
                  setError(null);
                  clear();
                  askCaret((n) => n + 1);
                }}
              >
                {profiles.map((p) => (
                  <option key={p.id} value={p.id}>
                    {entryLabel(p)}
                  </option>
                ))}
              </SelectInput>
            )}
          </Field>
        )}
        <PasswordField label="Senha mestra" error={refusal ?? error ?? undefined} autoFocus required value={password} onValueChange={setPassword} />
        <Button type="submit" loading={busy}>
          <Icon name="lock" /> Desbloquear
        </Button>
        <div className="ts-row-buttons">
          {selected?.hasRecovery ? (
            <button type="button" className="ts-link" onClick={() => setRecovering(true)}>
              Esqueci a senha mestra
            </button>
          ) : (
            <span />
          )}
          <button type="button" className="ts-link" onClick={() => setAdding(true)}>
            Adicionar outro cofre
          </button>
        </div>
        {selected?.syncEnabled && (
          <p className="ts-screen-subtitle">Esqueceu a senha mestra? Cofres sincronizados se recuperam pela Conta Tessary, no cofre web.</p>
        )}
      </form>
    );
  }

  return (
    <main className="ts-screen" data-screen="unlock">
      <Card className="ts-screen-card">
        <h1>Desbloquear o cofre</h1>
        {selected && <p className="ts-screen-subtitle">{subtitleOf(selected, onNetworkServer(status.storage))}</p>}
        <KeptUpdateFailure />
        {body}
      </Card>
      <Dialog open={adding} onClose={() => setAdding(false)} title="Adicionar cofre" wide>
        <Suspense fallback={<LoadingState />}>
          <VaultStep onDone={vaultAdded} titled={false} />
        </Suspense>
      </Dialog>
    </main>
  );
}
