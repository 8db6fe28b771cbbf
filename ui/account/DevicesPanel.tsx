import { Globe, Monitor, Smartphone } from "lucide-react";
import { useState } from "react";
import { api } from "../api/api";
import type { DeviceView } from "../api/types";
import { Badge, Button, Card, Dialog, Icon, LoadingState, formatDate, notify, useAction, useLoad, FormError } from "../kit";
import { deviceKind, deviceTypeName } from "./devices";
import { SectionHeader } from "./parts";

const kindIcons = { phone: Smartphone, computer: Monitor, browser: Globe } as const;

export function deviceShownName(device: DeviceView): string {
  return device.name || deviceTypeName(device.deviceType);
}

/** The line under a device's name: its type, when it was registered and, when later, last used. */
export function deviceDetail(device: DeviceView): string {
  const seen = device.updatedAt !== device.createdAt ? ` · Último acesso em ${formatDate(device.updatedAt)}` : "";
  return `${deviceTypeName(device.deviceType)} · Registrado em ${formatDate(device.createdAt)}${seen}`;
}

export function DevicesPanel() {
  const { data: list, error, loading, reload } = useLoad(() => api.accountDevices(), "devices");
  const [confirming, setConfirming] = useState<DeviceView | null>(null);
  const { busy: removing, run } = useAction({ toast: "remover o dispositivo" });

  const remove = async () => {
    if (!confirming || removing) return;
    await run(async () => {
      await api.accountDeviceRemove(confirming.id);
      notify.success("Dispositivo desconectado");
      setConfirming(null);
      reload();
    });
  };

  return (
    <Card>
      <SectionHeader
        title="Dispositivos conectados"
        text="Aparelhos com acesso à sua conta. Remova os que você não reconhece."
        actions={
          <Button variant="outline" size="sm" onClick={reload} disabled={loading}>
            <Icon name="refresh-cw" className={loading ? "ts-spin" : undefined} />
            Atualizar
          </Button>
        }
      />
      {error && (
        <div className="ts-account-card-body">
          <FormError error={error} />
        </div>
      )}
      {list === null ? (
        !error && <LoadingState label="Carregando dispositivos" />
      ) : list.length === 0 ? (
        <p className="ts-account-empty">Nenhum dispositivo registrado</p>
      ) : (
        <ul className="ts-account-devices" aria-label="Dispositivos">
          {list.map((device) => (
            <DeviceRow key={device.id} device={device} onRemove={() => setConfirming(device)} />
          ))}
        </ul>
      )}
      <Dialog
        open={confirming !== null}
        onClose={() => setConfirming(null)}
        title="Remover dispositivo"
        footer={
          <>
            <Button variant="outline" onClick={() => setConfirming(null)}>
              Cancelar
            </Button>
            <Button variant="danger" loading={removing} onClick={() => void remove()}>
              Remover
            </Button>
          </>
        }
      >
        <p className="ts-dialog-text">
          “{confirming ? deviceShownName(confirming) : ""}” será desconectado e precisará entrar de novo com a senha mestra.
        </p>
      </Dialog>
    </Card>
  );
}

function DeviceRow({ device, onRemove }: { device: DeviceView; onRemove: () => void }) {
  const KindIcon = kindIcons[deviceKind(device.deviceType)];
  const name = deviceShownName(device);
  return (
    <li className="ts-row" data-kind={deviceKind(device.deviceType)}>
      <div className="ts-feature-tile">
        <KindIcon size={18} aria-hidden />
      </div>
      <div className="ts-row-main">
        <div className="ts-row-title">
          {name} {device.current && <Badge tone="primary">Este computador</Badge>}
        </div>
        <div className="ts-row-text">{deviceDetail(device)}</div>
      </div>
      {!device.current && (
        <Button variant="ghost" size="sm" className="ts-account-danger-text" aria-label={`Remover ${name}`} onClick={onRemove}>
          <Icon name="trash" />
          Remover
        </Button>
      )}
    </li>
  );
}
