import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { Button, Icon, Notice, SelectInput } from "../kit";
import { cameraFailureMessage, cameraMessages, decodeQrFromVideoFrame, makeSurface } from "./qr";

export interface ScannerProps {
  onDecoded(text: string): void;
  onError?(message: string): void;
}

const FRAME_SPACING_MS = 120;

/** Reads a QR code from a live camera; stops the camera after each successful read. */
export function CameraScanner({ onDecoded, onError }: ScannerProps) {
  const [cameras, setCameras] = useState<MediaDeviceInfo[]>([]);
  const [chosen, setChosen] = useState("");
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const video = useRef<HTMLVideoElement>(null);
  const stream = useRef<MediaStream | null>(null);
  const frame = useRef<number | null>(null);
  // Each start takes a new number; a stream that arrives for an older one is stopped unused.
  const generation = useRef(0);
  const handlers = useRef({ onDecoded, onError });
  // Kept up to date once the render commits, for the callbacks that outlive it.
  useLayoutEffect(() => {
    handlers.current = { onDecoded, onError };
  });

  // Each press of "Ligar câmera" or "Tentar de novo" opens the camera again.
  const [attempt, setAttempt] = useState(0);
  const media = typeof navigator !== "undefined" ? navigator.mediaDevices : undefined;
  const available = Boolean(media?.getUserMedia);

  const release = useCallback(() => {
    if (frame.current !== null) cancelAnimationFrame(frame.current);
    frame.current = null;
    stream.current?.getTracks().forEach((track) => track.stop());
    stream.current = null;
  }, []);

  const stop = useCallback(() => {
    generation.current += 1;
    release();
    setRunning(false);
  }, [release]);

  // Opens the chosen camera and reads its frames until a code is found, the camera changes or the panel goes.
  useEffect(() => {
    if (!media?.getUserMedia) return;
    const mine = ++generation.current;
    const open = async () => {
      try {
        const opened = await media.getUserMedia({
          audio: false,
          video: chosen ? { deviceId: { exact: chosen } } : { facingMode: "environment" },
        });
        if (mine !== generation.current) {
          opened.getTracks().forEach((track) => track.stop());
          return;
        }
        stream.current = opened;
        const element = video.current;
        if (!element) throw new Error("sem vídeo");
        element.srcObject = opened;
        element.muted = true;
        element.playsInline = true;
        await element.play();
        if (mine !== generation.current) return;
        setRunning(true);
        const devices = await media.enumerateDevices();
        setCameras(devices.filter((d) => d.kind === "videoinput"));
        const context = makeSurface(1, 1);
        let last = 0;
        const loop = (time: number) => {
          if (mine !== generation.current) return;
          if (context && element.readyState >= 2 && time - last > FRAME_SPACING_MS) {
            last = time;
            const text = decodeQrFromVideoFrame(context, element);
            if (text) {
              stop();
              handlers.current.onDecoded(text);
              return;
            }
          }
          frame.current = requestAnimationFrame(loop);
        };
        frame.current = requestAnimationFrame(loop);
      } catch (failure) {
        if (mine !== generation.current) return;
        stop();
        const message = cameraFailureMessage(failure);
        setError(message);
        handlers.current.onError?.(message);
      }
    };
    void open();
    return () => {
      generation.current += 1;
      release();
    };
  }, [media, chosen, attempt, stop, release]);

  const start = (device: string) => {
    stop();
    setError(null);
    setChosen(device);
    setAttempt((n) => n + 1);
  };
  const shownError = available ? error : cameraMessages.unavailable;

  return (
    <div className="ts-scanner">
      <div className="ts-scanner-frame">
        <video ref={video} muted playsInline hidden={!running} />
        {running ? <div className="ts-scanner-box" aria-hidden="true" /> : <span className="ts-muted">Câmera desligada</span>}
      </div>
      {shownError && <Notice tone="warning">{shownError}</Notice>}
      <div className="ts-scanner-controls">
        {cameras.length > 1 && (
          <SelectInput aria-label="Câmera" value={chosen} onChange={(event) => start(event.target.value)}>
            <option value="">Câmera padrão</option>
            {cameras.map((camera, index) => (
              <option key={camera.deviceId} value={camera.deviceId}>
                {camera.label || `Câmera ${index + 1}`}
              </option>
            ))}
          </SelectInput>
        )}
        {running ? (
          <Button variant="outline" onClick={stop}>
            Desligar câmera
          </Button>
        ) : (
          <Button variant="outline" onClick={() => start(chosen)}>
            <Icon name="refresh-cw" size={14} /> {shownError ? "Tentar de novo" : "Ligar câmera"}
          </Button>
        )}
      </div>
      <p className="ts-muted ts-text-xs">Aponte o QR Code do site para a câmera, dentro do quadro.</p>
    </div>
  );
}
