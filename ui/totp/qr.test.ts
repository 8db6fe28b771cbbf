// @vitest-environment node
import { afterEach, describe, expect, it, vi } from "vitest";
import { atPeriodBoundary, secondsLeft, subscribeSecond } from "./clock";
import { cameraFailureMessage, decodeQrFromImage, jsqrDecoder, decodeQrFromVideoFrame, scaledSize, type QrDecoder, type SurfaceFactory } from "./qr";

function fakeSurfaces() {
  const sizes: [number, number][] = [];
  const surface: SurfaceFactory = (w, h) => {
    sizes.push([w, h]);
    return {
      canvas: { width: w, height: h },
      drawImage: () => undefined,
      getImageData: (_x: number, _y: number, dw: number, dh: number) => ({ data: new Uint8ClampedArray(dw * dh * 4) }),
    } as unknown as CanvasRenderingContext2D;
  };
  return { sizes, surface };
}

describe("image decoding sizes", () => {
  it("tries five sizes of a large photo, looking both ways each time", () => {
    const { sizes, surface } = fakeSurfaces();
    const ways: boolean[] = [];
    const decode: QrDecoder = (_p, _w, _h, both) => (ways.push(both), null);
    expect(decodeQrFromImage({} as CanvasImageSource, 4000, 3000, decode, surface)).toBeNull();
    expect(sizes).toEqual([
      [4000, 3000],
      [3000, 2250],
      [2000, 1500],
      [1400, 1050],
      [880, 660],
    ]);
    expect(ways).toEqual([true, true, true, true, true]);
  });

  it("keeps small images at 64 pixels a side", () => {
    const { sizes, surface } = fakeSurfaces();
    decodeQrFromImage({} as CanvasImageSource, 100, 50, () => null, surface);
    expect(sizes).toEqual([
      [100, 64],
      [75, 64],
      [64, 64],
      [64, 64],
      [64, 64],
    ]);
  });

  it("stops at the first size that reads", () => {
    const { sizes, surface } = fakeSurfaces();
    const decode: QrDecoder = (_p, w) => (w === 2000 ? "otpauth://totp/x?secret=A" : null);
    expect(decodeQrFromImage({} as CanvasImageSource, 4000, 3000, decode, surface)).toBe("otpauth://totp/x?secret=A");
    expect(sizes).toHaveLength(3);
  });

  it("gives up when no drawing surface can be had", () => {
    expect(
      decodeQrFromImage(
        {} as CanvasImageSource,
        10,
        10,
        () => "x",
        () => null,
      ),
    ).toBeNull();
  });

  it.each([
    [0.5, 127, 127, [64, 64]],
    [0.5, 129, 201, [65, 101]],
  ])("factor %d of %dx%d is %j", (factor, w, h, expected) => {
    expect(scaledSize(w, h, factor)).toEqual(expected);
  });

  it("reads camera frames dark on light only, and nothing before the video has a size", () => {
    const { surface } = fakeSurfaces();
    const context = surface(1, 1) as CanvasRenderingContext2D;
    const ways: boolean[] = [];
    const decode: QrDecoder = (_p, w, h, both) => (ways.push(both), `${w}x${h}`);
    expect(decodeQrFromVideoFrame(context, { videoWidth: 0, videoHeight: 480 } as HTMLVideoElement, decode)).toBeNull();
    expect(decodeQrFromVideoFrame(context, { videoWidth: 640, videoHeight: 480 } as HTMLVideoElement, decode)).toBe("640x480");
    expect(ways).toEqual([false]);
  });

  it("asks the library and finds nothing in a blank picture either way", () => {
    const white = new Uint8ClampedArray(64 * 64 * 4).fill(255);
    expect(jsqrDecoder(white, 64, 64, true)).toBeNull();
    expect(jsqrDecoder(white, 64, 64, false)).toBeNull();
  });

  it.each([
    ["NotAllowedError", "O acesso à câmera foi negado. Libere em Configurações do sistema › Privacidade › Câmera."],
    ["NotFoundError", "Nenhuma câmera encontrada. Use a aba Imagem ou Manual."],
    ["NotReadableError", "Não foi possível ligar a câmera."],
  ])("camera failure %s", (name, message) => {
    expect(cameraFailureMessage({ name })).toBe(message);
  });
});

describe("the second clock", () => {
  afterEach(() => vi.useRealTimers());

  it("runs one interval for every subscriber and stops with the last", () => {
    vi.useFakeTimers();
    const setSpy = vi.spyOn(globalThis, "setInterval");
    const clearSpy = vi.spyOn(globalThis, "clearInterval");
    const ticks = [0, 0, 0];
    const stops = ticks.map((_, i) => subscribeSecond(() => (ticks[i] += 1)));
    vi.advanceTimersByTime(3000);
    expect(setSpy).toHaveBeenCalledTimes(1);
    expect(ticks).toEqual([3, 3, 3]);
    stops[0]();
    stops[1]();
    expect(clearSpy).not.toHaveBeenCalled();
    stops[2]();
    expect(clearSpy).toHaveBeenCalledTimes(1);
  });

  it.each([
    [60, 30, 30],
    [61, 30, 29],
    [89, 30, 1],
    [60, 60, 60],
    [119, 60, 1],
  ])("at %d a period of %d has %d left", (now, period, left) => expect(secondsLeft(now, period)).toBe(left));

  it.each<[number, number[], boolean]>([
    [60, [30, 60], true],
    [30, [60, 30], true],
    [45, [30, 60], false],
    [0, [], false],
  ])("boundary at %d for %j", (now, periods, expected) => expect(atPeriodBoundary(now, periods)).toBe(expected));
});
