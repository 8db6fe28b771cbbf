import { useEffect, useEffectEvent, useMemo, useState } from "react";
import { api } from "../api/api";
import type { ItemInput, ItemSummary, TotpCode } from "../api/types";
import { PlacementPicker, type Placement } from "../shared/PlacementPicker";
import { Button, Icon, TextInput, cx, notify, notifyFailure } from "../kit";
import { useVaultStore, vaultStore } from "../stores/vault";
import { authenticatorItems, nodeMatcher, placementFromSelection } from "../shared/item-filters";
import { FolderTree } from "../vault/FolderTree";
import { ItemIcon } from "../vault/ItemIcon";
import { atPeriodBoundary, secondsLeft, useSecondClock } from "./clock";
import type { TotpEntry } from "./entry";
import { TotpAddDialog } from "./TotpAddDialog";
import "./totp.css";

/** The item a new authenticator entry is saved as. */
export function authenticatorItemFromEntry(entry: TotpEntry, placement: Placement): ItemInput {
  return {
    folderId: placement.folderId,
    organizationId: placement.organizationId,
    collectionIds: placement.organizationId && placement.collectionId ? [placement.collectionId] : [],
    relocate: false,
    data: {
      Type: 5,
      Name: entry.issuer || entry.accountName || "Código",
      Notes: null,
      Favorite: false,
      Reprompt: 0,
      Fields: [],
      PasswordHistory: [],
      Authenticator: {
        Totp: entry.secret,
        Issuer: entry.issuer ?? "",
        AccountName: entry.accountName ?? "",
        Algorithm: entry.algorithm,
        Digits: entry.digits,
        Period: entry.period,
      },
    },
  };
}

function copyCode(item: ItemSummary) {
  api.copyField(item.id, "totp").then(
    () => notify.success("Código copiado"),
    (failure) => notifyFailure("copiar o código", failure),
  );
}

// The cards re-render with the one page clock; nothing here starts a timer per card.
function CodeCard({ item, code, now }: { item: ItemSummary; code: TotpCode | undefined; now: number }) {
  const left = code ? secondsLeft(now, code.period) : null;
  return (
    <button type="button" className="ts-totp-card" aria-label={`Copiar código de ${item.name}`} onClick={() => copyCode(item)}>
      <ItemIcon type={item.cipherType} name={item.name} host={item.host} />
      <span className="ts-totp-card-text">
        <span className="ts-totp-card-name">{item.name}</span>
        {item.subtitle && <span className="ts-muted ts-text-xs">{item.subtitle}</span>}
      </span>
      <span className="ts-totp-code ts-mono">{code?.code ?? "······"}</span>
      <Icon name="copy" size={14} />
      {left !== null && <span className={cx("ts-totp-left", left <= 5 && "ts-tone-danger")}>{left}s</span>}
    </button>
  );
}

export function AuthenticatorView() {
  const items = useVaultStore((s) => s.items);
  const folders = useVaultStore((s) => s.folders);
  const tree = useVaultStore((s) => s.tree);
  const [search, setSearch] = useState("");
  const [dialogOpen, setDialogOpen] = useState(false);
  const [placement, setPlacement] = useState<Placement>(() => placementFromSelection(tree));
  const [codes, setCodes] = useState<Record<string, TotpCode>>({});
  const now = useSecondClock();

  const listed = useMemo(() => {
    const inNode = nodeMatcher(tree, folders);
    const term = search.trim().toLowerCase();
    return authenticatorItems(items).filter(
      (item) => inNode(item) && (term === "" || item.name.toLowerCase().includes(term) || (item.subtitle ?? "").toLowerCase().includes(term)),
    );
  }, [items, folders, tree, search]);
  const idsKey = listed.map((item) => item.id).join("\n");

  const fetchCodes = useEffectEvent(() => {
    if (listed.length === 0) return;
    api.totpCodes(listed.map((item) => item.id)).then(
      (answer) => setCodes(answer ?? {}),
      () => undefined, // the cards keep what they showed
    );
  });
  // Only the tick asks; a new answer must not ask again within the same second.
  const onTick = useEffectEvent((at: number) => {
    if (
      atPeriodBoundary(
        at,
        Object.values(codes).map((c) => c.period),
      )
    )
      fetchCodes();
  });
  useEffect(() => fetchCodes(), [idsKey]);
  useEffect(() => onTick(now), [now]);

  async function saveAll(entries: TotpEntry[]) {
    for (const entry of entries) await api.save(null, authenticatorItemFromEntry(entry, placement));
    notify.success(entries.length > 1 ? `${entries.length} códigos importados` : "Código salvo");
    setDialogOpen(false);
    void vaultStore.getState().load();
  }

  return (
    <div className="ts-totp-view">
      <FolderTree scope="authenticator" />
      <section className="ts-totp-main">
        <header className="ts-totp-header">
          <div>
            <h1 className="ts-totp-heading">Autenticador</h1>
            <p className="ts-muted ts-text-sm">Códigos de verificação em duas etapas. Clique num código para copiar.</p>
          </div>
          <TextInput
            type="search"
            placeholder="Buscar código"
            aria-label="Buscar código"
            value={search}
            onChange={(event) => setSearch(event.target.value)}
          />
          <Button
            onClick={() => {
              setPlacement(placementFromSelection(vaultStore.getState().tree));
              setDialogOpen(true);
            }}
          >
            <Icon name="plus" size={14} /> Adicionar
          </Button>
        </header>
        {listed.length === 0 ? (
          <div className="ts-totp-empty">
            <p className="ts-totp-empty-title">{search.trim() ? "Nenhum código encontrado" : "Nenhum código aqui ainda"}</p>
            <p className="ts-muted ts-text-sm">Adicione a chave (ou o link otpauth://) que o site mostra ao ativar a verificação em duas etapas.</p>
          </div>
        ) : (
          <div className="ts-totp-grid">
            {listed.map((item) => (
              <CodeCard key={item.id} item={item} code={codes[item.id]} now={now} />
            ))}
          </div>
        )}
      </section>
      {dialogOpen && (
        <TotpAddDialog
          open
          title="Adicionar código"
          applyLabel="Salvar código"
          onClose={() => setDialogOpen(false)}
          onApply={(entry) => saveAll([entry])}
          onApplyBatch={saveAll}
          extra={<PlacementPicker value={placement} onChange={setPlacement} />}
        />
      )}
    </div>
  );
}
