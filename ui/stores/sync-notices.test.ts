import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SyncStatus } from "../api/types";
import { FakeBridge, uninstallBridge } from "../bridge/fake-bridge";
import { notify } from "../kit/toast";
import { rootReactions, subscribeReactions } from "./events";
import { initialStatusState, statusStore } from "./status";
import { createSyncNotices, syncNotices } from "./sync-notices";
import { appStatus, emit, eventBridge, settle } from "./test-bridge";

const status = (state: string, message: string | null = null): SyncStatus => ({
  state,
  lastSyncAt: null,
  message,
  pending: 0,
  conflicts: 0,
  report: null,
});

type Step = ["status", SyncStatus] | ["failed", string] | ["forget"];

describe("the sync failure toast", () => {
  it.each<[string, Step[], string[]]>([
    [
      "background attempts repeating one failure tell it once",
      [
        ["status", status("syncing")],
        ["status", status("error", "indisponível")],
        ["status", status("syncing", "indisponível")],
        ["status", status("error", "indisponível")],
        ["status", status("error", "indisponível")],
      ],
      ["A sincronização falhou: indisponível"],
    ],
    [
      "a success lets the same failure be told again",
      [
        ["status", status("error", "indisponível")],
        ["status", status("ok")],
        ["status", status("error", "indisponível")],
      ],
      ["A sincronização falhou: indisponível", "A sincronização falhou: indisponível"],
    ],
    [
      "a different failure is told, and so is the first one coming back",
      [
        ["status", status("error", "indisponível")],
        ["status", status("offline", "Sem conexão com a Conta Tessary")],
        ["status", status("error", "indisponível")],
      ],
      ["A sincronização falhou: indisponível", "A sincronização falhou: Sem conexão com a Conta Tessary", "A sincronização falhou: indisponível"],
    ],
    [
      "an expired sign-in (its banner tells it), another computer syncing, and a status without a reason are not toasted",
      [
        ["status", status("needs_login", "Entre de novo")],
        ["status", status("busy", "Outro computador está sincronizando este cofre agora")],
        ["status", status("error", null)],
      ],
      [],
    ],
    [
      "a refused request and its status event are one failure, whichever comes first",
      [
        ["failed", "indisponível"],
        ["status", status("error", "indisponível")],
        ["forget"],
        ["status", status("error", "indisponível")],
        ["failed", "indisponível"],
      ],
      ["A sincronização falhou: indisponível", "A sincronização falhou: indisponível"],
    ],
  ])("%s", (_, steps, shown) => {
    const toasts: string[] = [];
    const notices = createSyncNotices((text) => toasts.push(text));
    for (const step of steps) {
      if (step[0] === "status") notices.status(step[1]);
      else if (step[0] === "failed") notices.failed(step[1]);
      else notices.forget();
    }
    expect(toasts).toEqual(shown);
  });
});

describe("the page's sync notices", () => {
  let bridge: FakeBridge;
  let unsubscribe = () => {};
  beforeEach(async () => {
    statusStore.setState({ ...initialStatusState, status: appStatus() });
    syncNotices.forget();
    bridge = eventBridge();
    unsubscribe = subscribeReactions(rootReactions);
    await settle();
  });
  afterEach(() => {
    unsubscribe();
    uninstallBridge();
    vi.restoreAllMocks();
  });

  it("the status events of repeated background failures show one toast; a lock forgets it", async () => {
    const error = vi.spyOn(notify, "error");
    for (let i = 0; i < 3; i += 1) emit(bridge, "sync-status", status("error", "indisponível"));
    expect(error.mock.calls).toEqual([["A sincronização falhou: indisponível"]]);
    emit(bridge, "vault-locked", null);
    emit(bridge, "sync-status", status("error", "indisponível"));
    expect(error).toHaveBeenCalledTimes(2);
  });

  it("each press of Sincronizar agora that fails is told once, even with its status event", async () => {
    const error = vi.spyOn(notify, "error");
    bridge.answer("sync_now", () => {
      emit(bridge, "sync-status", status("error", "indisponível"));
      throw { code: "SERVER", message: "indisponível" };
    });
    await statusStore.getState().syncNow();
    await statusStore.getState().syncNow();
    expect(error.mock.calls).toEqual([["A sincronização falhou: indisponível"], ["A sincronização falhou: indisponível"]]);
  });
});
