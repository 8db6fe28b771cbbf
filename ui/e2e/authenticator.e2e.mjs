// The authenticator as a user meets it: an account typed in by hand shows the
// code RFC 6238 gives for this machine's clock and moves on at the period
// boundary; a QR code held up to the camera (Chromium's fake camera playing a
// video made here) and a pasted screenshot of one (dark on light and light on
// dark) fill the form, and a batch export saves its accounts at once. The QR
// images come from Debian's qrencode; the codes are computed here with
// node:crypto, never read back from the host.
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { crc32, deflateSync } from "node:zlib";
import {
  assert,
  assertEqual,
  captureScreen,
  clipboard,
  createVaultByCommands,
  expectToldInToast,
  expectVisible,
  launchBrowser,
  openPage,
  startHost,
  until,
} from "./harness.mjs";
import { base32Decode, totpAt } from "./totp-reference.mjs";

// ---- QR module matrices (qrencode), a Y4M video and PNG images of them ----

/** The QR modules of a text as rows of booleans (true = dark), without the quiet zone. */
function qrMatrix(text) {
  const run = spawnSync("qrencode", ["-t", "ASCII", "-m", "0", "-l", "M", text], { encoding: "utf8" });
  if (run.status !== 0) throw new Error(`qrencode failed: ${run.stderr || run.error}`);
  const rows = run.stdout.split("\n").filter((line) => line.length > 0);
  // Each module is two characters wide: "##" dark, "  " light.
  return rows.map((line) => Array.from({ length: line.length / 2 }, (_, i) => line[i * 2] === "#"));
}

/** A grey picture (one byte a pixel) of the matrix, `scale` pixels a module, centred with a quiet zone. */
function drawQr(matrix, { width, height, scale, dark, light }) {
  const pixels = Buffer.alloc(width * height, light);
  const side = matrix.length * scale;
  const left = Math.floor((width - side) / 2);
  const top = Math.floor((height - side) / 2);
  matrix.forEach((row, y) =>
    row.forEach((on, x) => {
      if (!on) return;
      for (let dy = 0; dy < scale; dy += 1) {
        const row = (top + y * scale + dy) * width + left;
        pixels.fill(dark, row + x * scale, row + (x + 1) * scale);
      }
    }),
  );
  return pixels;
}

/** A Y4M video (4:2:0, grey chroma) of the given grey pictures, ten a second. */
function y4mVideo(frames, width, height) {
  const chroma = Buffer.alloc((width / 2) * (height / 2) * 2, 128);
  const parts = [Buffer.from(`YUV4MPEG2 W${width} H${height} F10:1 Ip A1:1 C420jpeg\n`)];
  for (const luma of frames) parts.push(Buffer.from("FRAME\n"), luma, chroma);
  return Buffer.concat(parts);
}

/** An 8-bit greyscale PNG of the picture. */
function greyPng(pixels, width, height) {
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = 0; // greyscale
  const rows = [];
  for (let y = 0; y < height; y += 1) rows.push(Buffer.from([0]), pixels.subarray(y * width, (y + 1) * width));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(Buffer.concat(rows))),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

/** A batch-export address of TOTP accounts (protobuf wire format, written out by hand). */
function migrationAddress(accounts) {
  const varint = (n) => {
    const out = [];
    while (n > 0x7f) {
      out.push((n & 0x7f) | 0x80);
      n >>>= 7;
    }
    out.push(n);
    return out;
  };
  const bytesField = (field, bytes) => [(field << 3) | 2, ...varint(bytes.length), ...bytes];
  const numberField = (field, n) => [(field << 3) | 0, ...varint(n)];
  const payload = accounts.flatMap(({ secret, name, issuer }) =>
    bytesField(1, [
      ...bytesField(1, [...base32Decode(secret)]),
      ...bytesField(2, [...Buffer.from(name)]),
      ...bytesField(3, [...Buffer.from(issuer)]),
      ...numberField(4, 1),
      ...numberField(5, 1),
      ...numberField(6, 2),
    ]),
  );
  return `otpauth-migration://offline?data=${encodeURIComponent(Buffer.from([...payload, ...numberField(2, 1)]).toString("base64"))}`;
}

// ---- page helpers ----

const card = (page, name) => page.getByRole("button", { name: `Copiar código de ${name}` });

/** The code and countdown a card shows, read in one go with the page's clock. */
const readCard = (page, name) =>
  card(page, name).evaluate((el) => ({
    code: el.querySelector(".ts-totp-code")?.textContent ?? "",
    left: el.querySelector(".ts-totp-left")?.textContent ?? "",
    now: Date.now(),
  }));

/**
 * Waits until the shown code is RFC 6238's code for the second it was read
 * in. Just after a boundary the page may still show the previous step's code
 * until its new answer arrives, hence the short bounded wait.
 */
async function expectLiveCode(what, read, secret, options = {}) {
  const period = options.period ?? 30;
  let last = null;
  try {
    return await until(
      what,
      async () => {
        last = await read();
        const code = last.code.replace(/\s/g, "");
        return code === totpAt(secret, last.now, options) ? { ...last, code, step: Math.floor(last.now / 1000 / period) } : null;
      },
      4_000,
    );
  } catch {
    throw new Error(`${what}: shown ${JSON.stringify(last)}, expected ${last && totpAt(secret, last.now, options)}`);
  }
}

/** After one live read, waits over the next boundary: the code changes to the next step's. */
async function expectBoundaryChange(what, read, secret, first, options = {}) {
  const period = options.period ?? 30;
  const next = await until(
    `${what}: a new code after the boundary`,
    async () => {
      const r = await read();
      return r.code.replace(/\s/g, "") !== first.code ? r : null;
    },
    (period + 5) * 1000,
  );
  const live = await expectLiveCode(`${what} after the boundary`, read, secret, options);
  assert(live.step === first.step + 1 || live.step === first.step + 2, `${what}: the step moved from ${first.step} to ${live.step}`);
  assert(Math.floor(next.now / 1000 / period) > first.step, `${what}: the code changed before the boundary`);
  return live;
}

async function reachMain(page) {
  await expectVisible(page.getByRole("button", { name: "Bloquear", exact: true }), "the main frame");
}

const sidebar = (page) => page.locator("aside.ts-sidebar");

async function openAuthenticator(page) {
  await sidebar(page).getByRole("button", { name: "Autenticador" }).click();
  await expectVisible(page.getByRole("heading", { name: "Autenticador" }), "the authenticator view");
}

async function openAddDialog(page) {
  await page.getByRole("button", { name: "Adicionar", exact: true }).click();
  const dialog = page.getByRole("dialog", { name: "Adicionar código" });
  await expectVisible(dialog, "the add dialog");
  return dialog;
}

async function expectForm(dialog, { secret, issuer, account }, what) {
  await expectVisible(dialog.getByLabel("Chave (secret)"), `${what}: the manual tab`);
  const read = async () => ({
    secret: await dialog.getByLabel("Chave (secret)").inputValue(),
    issuer: await dialog.getByLabel("Serviço (emissor)").inputValue(),
    account: await dialog.getByLabel("Conta", { exact: true }).inputValue(),
  });
  // The form fills once the picture has been read; a wrong reading is reported below.
  const wanted = JSON.stringify({ secret, issuer, account });
  await until(`${what}: the form filled`, async () => JSON.stringify(await read()) === wanted).catch(() => {});
  assertEqual(await read(), { secret, issuer, account }, `${what}: the form read from the QR code`);
}

async function saveAndExpectCard(page, dialog, name, secret) {
  await dialog.getByRole("button", { name: "Salvar código" }).click();
  await dialog.waitFor({ state: "hidden" });
  await expectVisible(card(page, name), `${name}: its card`);
  await expectToldInToast(page, "Código salvo");
  await expectLiveCode(`${name}: the saved card's code`, () => readCard(page, name), secret);
}

/** Pastes a PNG into the image panel the way a screenshot paste arrives. */
async function pasteImage(page, png) {
  await page.getByRole("button", { name: "Escolher imagem do QR Code" }).evaluate(
    (target, bytes) => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array(bytes)], "print.png", { type: "image/png" }));
      target.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    },
    [...png],
  );
}

// One host and vault for the file; the camera scenario adds a browser of its own.
const story = { host: null, context: null, page: null, problems: [], work: null, cameraBrowser: null };

const typed = { secret: "JBSWY3DPEHPK3PXP", issuer: "GitHub", account: "ana@exemplo.com" };
const scanned = { secret: "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ", issuer: "Exemplo Câmera", account: "ana.camera@exemplo.com" };
const pasted = { secret: "KRSXG5CTMVRXEZLUKN2XAZLSKNSWG4TFOQ", issuer: "Loja", account: "ana@loja.com.br" };
const inverted = { secret: "MFRGGZDFMZTWQ2LKNNWG23TPOBYXE43U", issuer: "Banco Escuro", account: "ana@banco.com.br" };
const batch = [
  { secret: "ONSWG4TFOQYTEMZU", issuer: "Lote Um", name: "ana.um@exemplo.com" },
  { secret: "ONSWG4TFOQZTINJW", issuer: "Lote Dois", name: "ana.dois@exemplo.com" },
];

const address = ({ secret, issuer, account }) =>
  `otpauth://totp/${encodeURIComponent(issuer)}:${encodeURIComponent(account)}?secret=${secret}&issuer=${encodeURIComponent(issuer)}`;

/** @type {Array<[string, (ctx: any) => Promise<unknown>]>} */
export const scenarios = [
  [
    "an account typed in shows RFC 6238's code for this clock, changes it at the boundary and copies it",
    async ({ browser }) => {
      story.host = await startHost();
      story.work = mkdtempSync(join(tmpdir(), "tessary-totp-"));
      const { context, page, problems } = await openPage(browser, story.host);
      Object.assign(story, { context, page, problems });
      await page.goto(story.host.url);
      await expectVisible(page.getByRole("button", { name: "Começar" }), "welcome");
      await createVaultByCommands(page);
      await page.reload();
      await reachMain(page);

      await openAuthenticator(page);
      await expectVisible(page.getByText("Nenhum código aqui ainda"), "the empty authenticator");
      await captureScreen(page, "authenticator-empty");

      const dialog = await openAddDialog(page);
      await captureScreen(page, "authenticator-add-manual");
      // A key with a character outside Base32 is refused before anything is saved.
      await dialog.getByLabel("Chave (secret)").fill("JBSWY3DPEHPK3PX1");
      await dialog.getByRole("button", { name: "Salvar código" }).click();
      await expectVisible(dialog.getByText("A chave deve ter só letras A–Z e números 2–7"), "the Base32 rule");
      await captureScreen(page, "authenticator-add-invalid");
      // Typed as a site shows it: lower case, in groups of four.
      await dialog.getByLabel("Chave (secret)").fill("jbsw y3dp ehpk 3pxp");
      await dialog.getByLabel("Serviço (emissor)").fill(typed.issuer);
      await dialog.getByLabel("Conta", { exact: true }).fill(typed.account);
      await dialog.getByRole("button", { name: "Salvar código" }).click();
      await dialog.waitFor({ state: "hidden" });
      await expectVisible(card(page, typed.issuer), "the new card");
      await expectToldInToast(page, "Código salvo");

      const read = () => readCard(page, typed.issuer);
      const first = await expectLiveCode("the typed account's code", read, typed.secret);
      const left = Number(first.left.replace("s", ""));
      const expectedLeft = 30 - (Math.floor(first.now / 1000) % 30);
      const apart = Math.abs(left - expectedLeft);
      assert(Math.min(apart, 30 - apart) <= 1, `countdown ${first.left} at ${first.now}, expected about ${expectedLeft}s`);
      await captureScreen(page, "authenticator-list");

      await expectBoundaryChange("the typed account", read, typed.secret, first);

      // A press on the card copies the code shown.
      const before = await expectLiveCode("the code before copying", read, typed.secret);
      await card(page, typed.issuer).click();
      const copied = await until("the code on the clipboard", () => clipboard(page));
      await expectToldInToast(page, "Código copiado");
      assert(copied === before.code || copied === totpAt(typed.secret, Date.now()), `clipboard ${copied}, shown ${before.code}`);
      assertEqual(problems, [], "console");
    },
  ],
  [
    "a login's code in the item detail is RFC 6238's and moves on at the boundary",
    async () => {
      const { page, problems } = story;
      assert(page, "the first scenario did not leave a page");
      const secret = "GAYTEMZUGU3DOOBZ";
      await sidebar(page).getByRole("button", { name: "Todos os itens" }).click();
      await page.getByRole("button", { name: "Novo item" }).click();
      await expectVisible(page.getByLabel("Tipo", { exact: true }), "the item editor");
      await page.getByLabel("Tipo", { exact: true }).selectOption("1");
      await page.getByLabel("Nome", { exact: true }).fill("Correio");
      await page.getByRole("button", { name: "Configurar" }).click();
      const dialog = page.getByRole("dialog", { name: "Código de verificação" });
      await expectVisible(dialog, "the login's TOTP dialog");
      await captureScreen(page, "login-totp-dialog");
      await dialog.getByLabel("Chave (secret)").fill(secret);
      await dialog.getByRole("button", { name: "Usar este código" }).click();
      await dialog.waitFor({ state: "hidden" });
      await page.getByRole("button", { name: "Salvar", exact: true }).click();

      const badge = page.locator(".ts-totp-badge");
      await expectVisible(badge, "the detail's TOTP badge");
      await captureScreen(page, "login-detail-totp");
      const read = () =>
        badge.evaluate((el) => ({
          code: el.querySelector(".ts-totp-badge-code")?.textContent ?? "",
          left: el.querySelector("[role=img]")?.getAttribute("aria-label") ?? "",
          now: Date.now(),
        }));
      const first = await expectLiveCode("the badge's code", read, secret);
      assert(/^\d{3} \d{3}$/.test((await read()).code), "the badge groups the code as 123 456");
      await expectBoundaryChange("the badge", read, secret, first);
      assertEqual(problems, [], "console");
    },
  ],
  [
    "a QR code held up to the camera fills the form, and the entry saves",
    async () => {
      assert(story.host, "the first scenario did not start a host");
      // Dark modules on a light ground: camera frames are read that way only.
      // The video opens on a blank picture long enough to photograph the running panel.
      const matrix = qrMatrix(address(scanned));
      const [width, height] = [320, 240];
      const blank = Buffer.alloc(width * height, 235);
      const luma = drawQr(matrix, { width, height, scale: 4, dark: 16, light: 235 });
      const video = join(story.work, "qr.y4m");
      writeFileSync(video, y4mVideo([...Array(80).fill(blank), ...Array(40).fill(luma)], width, height));
      story.cameraBrowser = await launchBrowser({ fakeCamera: video });
      const { page, problems } = await openPage(story.cameraBrowser, story.host);
      await page.goto(story.host.url);
      await reachMain(page);
      await openAuthenticator(page);
      const dialog = await openAddDialog(page);
      await dialog.getByRole("tab", { name: "Câmera" }).click();
      await expectVisible(dialog.getByRole("button", { name: "Desligar câmera" }), "the running camera");
      await captureScreen(page, "authenticator-camera");
      // The toast may be gone while the pictures were taken; the filled form stays.
      await expectVisible(dialog.getByLabel("Chave (secret)"), "the camera read", 30_000);
      await expectForm(dialog, scanned, "camera");
      await saveAndExpectCard(page, dialog, scanned.issuer, scanned.secret);
      assertEqual(problems, [], "console");
      await page.context().close();
    },
  ],
  [
    "a pasted QR screenshot fills the form, dark on light and light on dark, and saves",
    async () => {
      const { page, problems } = story;
      assert(page, "the first scenario did not leave a page");
      await openAuthenticator(page);
      for (const [entry, colours, shot] of [
        [pasted, { dark: 0, light: 255 }, "authenticator-image"],
        [inverted, { dark: 255, light: 0 }, null],
      ]) {
        const matrix = qrMatrix(address(entry));
        const side = (matrix.length + 8) * 6;
        const png = greyPng(drawQr(matrix, { width: side, height: side, scale: 6, ...colours }), side, side);
        const dialog = await openAddDialog(page);
        await dialog.getByRole("tab", { name: "Imagem" }).click();
        await expectVisible(dialog.getByText("ou cole um print com Ctrl + V"), "the image panel");
        if (shot) await captureScreen(page, shot);
        await pasteImage(page, png);
        await expectForm(dialog, entry, entry.issuer);
        await expectToldInToast(page, "QR Code lido — confira e confirme");
        await saveAndExpectCard(page, dialog, entry.issuer, entry.secret);
      }
      assertEqual(problems, [], "console");
    },
  ],
  [
    "a pasted batch export lists its two accounts and imports both",
    async () => {
      const { page, problems } = story;
      assert(page, "the first scenario did not leave a page");
      const matrix = qrMatrix(migrationAddress(batch));
      const side = (matrix.length + 8) * 6;
      const png = greyPng(drawQr(matrix, { width: side, height: side, scale: 6, dark: 0, light: 255 }), side, side);
      const dialog = await openAddDialog(page);
      await dialog.getByRole("tab", { name: "Imagem" }).click();
      await pasteImage(page, png);
      const box = dialog.getByRole("group", { name: "2 contas no QR Code" });
      await expectVisible(box, "the batch box");
      for (const entry of batch) await expectVisible(box.getByRole("button", { name: `${entry.issuer} · ${entry.name}` }), entry.issuer);
      await expectForm(dialog, { secret: batch[0].secret, issuer: batch[0].issuer, account: batch[0].name }, "batch");
      await captureScreen(page, "authenticator-batch");
      await box.getByRole("button", { name: "Importar todas" }).click();
      await dialog.waitFor({ state: "hidden" });
      for (const entry of batch) {
        await expectVisible(card(page, entry.issuer), `${entry.issuer}: its card`);
        await expectLiveCode(`${entry.issuer}: its code`, () => readCard(page, entry.issuer), entry.secret);
      }
      await expectToldInToast(page, "2 códigos importados");
      assertEqual(problems, [], "console");
    },
  ],
];

export async function teardown() {
  await story.cameraBrowser?.close();
  await story.context?.close();
  await story.host?.stop();
  if (story.work) rmSync(story.work, { recursive: true, force: true });
}
