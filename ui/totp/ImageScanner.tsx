import { useEffect, useRef, useState, type ClipboardEvent } from "react";
import { Button, Icon } from "../kit";
import type { ScannerProps } from "./CameraScanner";
import { decodeQrFromImage } from "./qr";

export const imageMessages = {
  notImage: "Escolha uma imagem (PNG, JPG…).",
  noCode: "Não encontrei um QR Code nessa imagem. Tente um recorte maior e nítido.",
  unreadable: "Não foi possível abrir a imagem.",
} as const;

/** Opens an image file as a bitmap; the caller releases it. */
export type ImageOpener = (file: File) => Promise<{ image: CanvasImageSource; width: number; height: number; close(): void }>;

const openBitmap: ImageOpener = async (file) => {
  const bitmap = await createImageBitmap(file);
  return { image: bitmap, width: bitmap.width, height: bitmap.height, close: () => bitmap.close() };
};

/** Reads a QR code from a chosen or pasted image. */
export function ImageScanner({
  onDecoded,
  onError,
  open = openBitmap,
  decode = decodeQrFromImage,
}: ScannerProps & { open?: ImageOpener; decode?: typeof decodeQrFromImage }) {
  const [preview, setPreview] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const previewRef = useRef<string | null>(null);

  useEffect(
    () => () => {
      if (previewRef.current) URL.revokeObjectURL(previewRef.current);
    },
    [],
  );

  async function handle(file: File) {
    if (!file.type.startsWith("image/")) {
      onError?.(imageMessages.notImage);
      return;
    }
    setBusy(true);
    if (previewRef.current) URL.revokeObjectURL(previewRef.current);
    previewRef.current = URL.createObjectURL(file);
    setPreview(previewRef.current);
    try {
      let text: string | null;
      try {
        const opened = await open(file);
        try {
          text = decode(opened.image, opened.width, opened.height);
        } finally {
          opened.close();
        }
      } catch {
        onError?.(imageMessages.unreadable);
        return;
      }
      if (text) onDecoded(text);
      else onError?.(imageMessages.noCode);
    } finally {
      setBusy(false);
    }
  }

  function onPaste(event: ClipboardEvent<HTMLDivElement>) {
    for (const entry of Array.from(event.clipboardData?.items ?? [])) {
      if (!entry.type.startsWith("image/")) continue;
      const file = entry.getAsFile();
      if (!file) continue;
      event.preventDefault();
      void handle(file);
      return;
    }
  }

  const choose = () => input.current?.click();
  return (
    <div className="ts-scanner" onPaste={onPaste}>
      <button type="button" className="ts-image-drop" aria-label="Escolher imagem do QR Code" onClick={choose}>
        {preview ? (
          <img src={preview} alt="Imagem escolhida" />
        ) : (
          <span>
            Clique para escolher a imagem
            <br />
            <span className="ts-muted ts-text-xs">ou cole um print com Ctrl + V</span>
          </span>
        )}
        {busy && <Icon name="loader-circle" className="ts-spin ts-image-busy" size={28} />}
      </button>
      <input
        ref={input}
        type="file"
        accept="image/*"
        hidden
        data-testid="qr-file"
        onChange={(event) => {
          const file = event.target.files?.[0];
          event.target.value = "";
          if (file) void handle(file);
        }}
      />
      <Button variant="outline" size="sm" onClick={choose}>
        Escolher imagem
      </Button>
    </div>
  );
}
