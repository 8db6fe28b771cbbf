// What the program kept for this page: a lock loads the page afresh, so an
// outcome that came after the lock (a failed update, a storage move's
// confirmation) never reached the page that asked for it. The new page takes
// them once it listens for more, and shows each where the user reads it.
import { api } from "../api/api";
import { errorMessage } from "../api/errors";
import type { KeptNotice } from "../api/types";
import { onEvent } from "../bridge/commands";
import { notify } from "../kit/toast";
import { statusStore } from "./status";

export const STORAGE_CHANGED_TEXT = "Armazenamento alterado — desbloqueie o cofre no banco novo";

function show(notice: KeptNotice): void {
  switch (notice.kind) {
    case "update-failed":
      statusStore.getState().setUpdate(notice.update);
      statusStore.getState().setUpdateFailure(errorMessage(notice.error));
      return;
    case "storage-changed":
      notify.success(STORAGE_CHANGED_TEXT);
      return;
  }
}

async function takeKept(): Promise<void> {
  let notices: KeptNotice[];
  try {
    notices = await api.pageNotices();
  } catch {
    return;
  }
  notices.forEach(show);
}

/**
 * Listens for notices kept while the page is shown, then takes those kept
 * before: one kept in between is taken by the one or the other. Returns the
 * function that stops listening.
 */
export function takeKeptNotices(): () => void {
  let stopped = false;
  let unlisten: (() => Promise<void>) | null = null;
  const take = () => {
    if (!stopped) void takeKept();
  };
  onEvent<null>("notice-kept", take).then(
    (u) => {
      if (stopped) void u().catch(() => undefined);
      else unlisten = u;
      take();
    },
    () => take(),
  );
  return () => {
    stopped = true;
    void unlisten?.().catch(() => undefined);
  };
}
