import { useState } from "react";
import { adminApi } from "../api";
import { AdminSection, Badge, Button, Icon, LoadingState, Notice, Switch, TextInput, notify, useAction, useLoad } from "../kit";
import { addIpEntry, hasUnsavedIpChanges, ipCovered, type IpRestriction } from "./ip";
import { ErrorNotice } from "./parts";

/** The allow-list as the server holds it, and the copy the panel edits. */
async function loadRestriction(): Promise<{ working: IpRestriction; saved: IpRestriction }> {
  const answer = await adminApi.ipRestriction<IpRestriction>();
  const working = { enabled: answer?.enabled === true, entries: answer?.entries ?? [], currentIp: answer?.currentIp ?? null };
  return { working, saved: { enabled: working.enabled, entries: working.entries } };
}

/** The workspace's IP allow-list, with a save of its own. */
export function IpRestrictionPanel() {
  const restriction = useLoad(loadRestriction, "ip-restriction");
  const working = restriction.data?.working ?? null;
  const saved = restriction.data?.saved ?? null;
  const setWorking = (next: IpRestriction) => restriction.update((old) => ({ ...old, working: next }));
  // Shown, not hidden: an owner must be able to see that a restriction may be active. A retry shows as loading.
  const loadError = restriction.loading ? null : restriction.error;
  const { busy: saving, error, setError, run } = useAction();
  const [cidr, setCidr] = useState("");
  const [label, setLabel] = useState("");

  if (loadError !== null) {
    return (
      <AdminSection title="Restrição por IP">
        <Notice tone="danger" role="alert">
          Não foi possível carregar a restrição por IP: {loadError}
        </Notice>
        <Button type="button" variant="outline" onClick={restriction.reload}>
          <Icon name="refresh-cw" /> Tentar de novo
        </Button>
      </AdminSection>
    );
  }
  if (working === null) return <LoadingState label="Carregando restrição por IP" />;

  const add = (typed: { cidr: string; label: string }, clearFields: boolean) => {
    setError(null);
    const result = addIpEntry(working.entries, typed);
    if ("error" in result) return setError(result.error);
    setWorking({ ...working, entries: result.entries });
    if (clearFields) {
      setCidr("");
      setLabel("");
    }
  };

  const save = async () => {
    await run(async () => {
      const answer = await adminApi.saveIpRestriction<IpRestriction>({ enabled: working.enabled, entries: working.entries });
      const next = { enabled: answer?.enabled ?? working.enabled, entries: answer?.entries ?? working.entries };
      restriction.set({ working: { ...next, currentIp: working.currentIp }, saved: next });
      notify.success("Restrição por IP salva");
    });
  };

  const current = working.currentIp ?? "";
  const coverage = current ? ipCovered(current, working.entries) : "unknown";
  const dirty = hasUnsavedIpChanges(working, saved);
  const onEnter = (e: { key: string; preventDefault: () => void }) => {
    if (e.key !== "Enter") return;
    e.preventDefault();
    add({ cidr, label }, true);
  };
  return (
    <AdminSection
      title={<>Restrição por IP {working.enabled && <Badge tone="success">Ativa</Badge>}</>}
      description="Quando ativa, só os IPs (ou faixas CIDR) desta lista acessam o workspace, inclusive o login. Vale para todos os membros."
      actions={<Switch checked={working.enabled} label="Ativar restrição por IP" onChange={(enabled) => setWorking({ ...working, enabled })} />}
    >
      <div className="ts-admin-form">
        <div className="ts-admin-toolbar">
          <span>Seu IP atual:</span>
          <code className="ts-admin-mono">{current || "—"}</code>
          {current && !working.entries.some((e) => e.cidr === current) && (
            <Button type="button" size="sm" variant="outline" onClick={() => add({ cidr: current, label: "Meu IP" }, false)}>
              <Icon name="plus" /> Adicionar meu IP
            </Button>
          )}
        </div>
        {working.enabled && coverage === "outside" && (
          <Notice tone="danger" role="alert">
            Seu IP atual não está em nenhuma faixa. Inclua-o antes de salvar, ou você perde o acesso ao workspace (a recuperação exige o suporte da
            plataforma).
          </Notice>
        )}
        {working.enabled && coverage === "unknown" && (
          <Notice tone="warning" role="alert">
            Confira se seu IP atual está coberto por alguma faixa antes de salvar. O servidor recusa a mudança se ela tirar o seu acesso.
          </Notice>
        )}
        {working.entries.length === 0 ? (
          <p className="ts-muted">Nenhuma faixa cadastrada.</p>
        ) : (
          <ul className="ts-admin-access" aria-label="Faixas permitidas">
            {working.entries.map((entry, i) => (
              <li key={`${entry.cidr}-${i}`} className="ts-admin-ip-row">
                <code className="ts-admin-mono">{entry.cidr}</code>
                <span className="ts-muted ts-admin-ip-label">{entry.label}</span>
                <Button
                  type="button"
                  variant="ghost"
                  size="icon"
                  aria-label={`Remover faixa ${entry.cidr}`}
                  onClick={() => setWorking({ ...working, entries: working.entries.filter((e) => e.cidr !== entry.cidr) })}
                >
                  <Icon name="trash" />
                </Button>
              </li>
            ))}
          </ul>
        )}
        <div className="ts-admin-ip-add">
          <div className="ts-field">
            <label htmlFor="ip-cidr" className="ts-field-label">
              IP ou CIDR
            </label>
            <TextInput
              id="ip-cidr"
              className="ts-admin-mono"
              placeholder="200.0.0.0/24 ou 2804:abcd::/32"
              value={cidr}
              onChange={(e) => setCidr(e.target.value)}
              onKeyDown={onEnter}
            />
          </div>
          <div className="ts-field">
            <label htmlFor="ip-label" className="ts-field-label">
              Rótulo (opcional)
            </label>
            <TextInput
              id="ip-label"
              maxLength={80}
              placeholder="Escritório SP"
              value={label}
              onChange={(e) => setLabel(e.target.value)}
              onKeyDown={onEnter}
            />
          </div>
          <Button type="button" variant="outline" disabled={cidr.trim() === ""} onClick={() => add({ cidr, label }, true)}>
            Adicionar
          </Button>
        </div>
        <ErrorNotice error={error} />
        <div className="ts-form-actions ts-admin-footer">
          <span className={dirty ? "ts-tone-text-warning" : "ts-muted"} role="status">
            {dirty ? "Alterações não salvas: a lista do servidor só muda depois de Salvar." : "Esta seção tem salvamento próprio."}
          </span>
          {dirty && (
            <Button
              type="button"
              variant="outline"
              disabled={saving}
              onClick={() => {
                if (saved) setWorking({ ...saved, currentIp: working.currentIp });
                setError(null);
              }}
            >
              Descartar
            </Button>
          )}
          <Button type="button" disabled={!dirty} loading={saving} onClick={() => void save()}>
            Salvar restrição
          </Button>
        </div>
      </div>
    </AdminSection>
  );
}
