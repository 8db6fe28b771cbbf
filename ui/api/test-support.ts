import { FakeBridge } from "../bridge/fake-bridge";
import { commandArguments } from "./command-list";

/** A fake bridge that answers `answer` to every command the wrappers call. */
export function bridgeAnsweringAll(answer: unknown = null): FakeBridge {
  const bridge = new FakeBridge();
  for (const { command } of commandArguments) bridge.answer(command, () => answer);
  return bridge.install();
}

/** A call of one wrapper and the exact command and argument object it must send. */
export type ShapeRow = [label: string, run: () => Promise<unknown>, command: string, args: Record<string, unknown>];
