import jsQR from "jsqr";

// Still images are read once, so they get both polarities and several sizes;
// camera frames come often, so they get one dark-on-light try at full size.

export type QrDecoder = (pixels: Uint8ClampedArray, width: number, height: number, bothWays: boolean) => string | null;

export const jsqrDecoder: QrDecoder = (pixels, width, height, bothWays) =>
  jsQR(pixels, width, height, { inversionAttempts: bothWays ? "attemptBoth" : "dontInvert" })?.data ?? null;

export const imageScaleFactors = [1, 0.75, 0.5, 0.35, 0.22] as const;

/** The size tried at a factor: never under 64 pixels a side, halves rounded up. */
export function scaledSize(width: number, height: number, factor: number): [number, number] {
  return [Math.max(64, Math.round(width * factor)), Math.max(64, Math.round(height * factor))];
}

export type SurfaceFactory = (width: number, height: number) => CanvasRenderingContext2D | null;

export const makeSurface: SurfaceFactory = (width, height) => {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  return canvas.getContext("2d", { willReadFrequently: true });
};

export function decodeQrFromImage(
  image: CanvasImageSource,
  width: number,
  height: number,
  decode: QrDecoder = jsqrDecoder,
  surface: SurfaceFactory = makeSurface,
): string | null {
  for (const factor of imageScaleFactors) {
    const [w, h] = scaledSize(width, height, factor);
    const context = surface(w, h);
    if (!context) return null;
    context.drawImage(image, 0, 0, w, h);
    const text = decode(context.getImageData(0, 0, w, h).data, w, h, true);
    if (text) return text;
  }
  return null;
}

export function decodeQrFromVideoFrame(context: CanvasRenderingContext2D, video: HTMLVideoElement, decode: QrDecoder = jsqrDecoder): string | null {
  const width = video.videoWidth;
  const height = video.videoHeight;
  if (!width || !height) return null;
  if (context.canvas.width !== width) context.canvas.width = width;
  if (context.canvas.height !== height) context.canvas.height = height;
  context.drawImage(video, 0, 0, width, height);
  return decode(context.getImageData(0, 0, width, height).data, width, height, false);
}

export const cameraMessages = {
  unavailable: "Este computador não oferece acesso à câmera para o app.",
  denied: "O acesso à câmera foi negado. Libere em Configurações do sistema › Privacidade › Câmera.",
  notFound: "Nenhuma câmera encontrada. Use a aba Imagem ou Manual.",
  other: "Não foi possível ligar a câmera.",
} as const;

export function cameraFailureMessage(failure: unknown): string {
  const name = failure && typeof failure === "object" && "name" in failure ? (failure as { name: unknown }).name : null;
  if (name === "NotAllowedError") return cameraMessages.denied;
  if (name === "NotFoundError") return cameraMessages.notFound;
  return cameraMessages.other;
}
