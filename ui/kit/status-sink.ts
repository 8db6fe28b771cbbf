// Where the kit hands an answered status (after the theme is saved). The page
// root points this at the status store; until then the answer is dropped.

type Sink = (status: unknown) => void;
let sink: Sink = () => {};

export function setStatusSink(next: Sink): void {
  sink = next;
}

export function storeStatus(status: unknown): void {
  sink(status);
}
