import type { ReactNode } from "react";

// Minimal local forms of three kit components, until the shell imports the
// component kit's own. Only what the root's screens need.

export function LoadingState({ label }: { label: string }) {
  return (
    <div className="ts-shell-center" role="status" aria-live="polite">
      <p>{label}</p>
    </div>
  );
}

export function Notice({ tone, children }: { tone: "danger" | "warning" | "muted"; children: ReactNode }) {
  return (
    <div className={`ts-shell-notice ts-shell-notice-${tone}`} role={tone === "danger" ? "alert" : "status"}>
      {children}
    </div>
  );
}

export function Button({ busy, onClick, children }: { busy: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" className="ts-shell-button" disabled={busy} aria-busy={busy} onClick={onClick}>
      {children}
    </button>
  );
}
