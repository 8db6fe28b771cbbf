// The host and the page come up together: the page renders under the
// production policy, the shell's bridge reaches the real commands, events
// arrive over the socket, and foreign requests are refused.
import { request as httpRequest, createServer } from "node:http";
import { accessibilityViolations, assert, assertEqual, openPage, screenshot } from "./harness.mjs";

function raw(host, { method = "POST", path = "/call", headers = {}, body = "" }) {
  return new Promise((resolve, reject) => {
    const req = httpRequest({ host: "127.0.0.1", port: host.port, method, path, headers }, (res) => {
      let text = "";
      res.on("data", (c) => (text += c));
      res.on("end", () => resolve({ status: res.statusCode, text }));
    });
    req.on("error", reject);
    req.end(body);
  });
}

/** @type {Array<[string, (ctx: any) => Promise<void>]>} */
export const scenarios = [
  [
    "the page renders under the production policy in both themes",
    async ({ browser, host }) => {
      for (const scheme of ["light", "dark"]) {
        const { context, page, problems } = await openPage(browser, host, { colorScheme: scheme });
        const response = await page.goto(host.url);
        assert(response && response.status() === 200, `page status ${response?.status()}`);
        const policy = response.headers()["content-security-policy"] ?? "";
        assert(policy.startsWith("default-src 'self'"), `policy: ${policy}`);
        assert(policy.endsWith(`connect-src ${host.origin} ws://127.0.0.1:${host.port}`), `connect-src: ${policy}`);
        await page.waitForFunction(() => (document.getElementById("root")?.childElementCount ?? 0) > 0);
        await page.waitForLoadState("networkidle");
        await screenshot(page, `smoke-${scheme}`);
        const violations = await accessibilityViolations(page);
        assertEqual(violations, [], `accessibility (${scheme})`);
        assertEqual(problems, [], `console (${scheme})`);
        await context.close();
      }
    },
  ],
  [
    "a call through the shell's bridge reaches the real command table",
    async ({ browser, host }) => {
      const { context, page, problems } = await openPage(browser, host);
      await page.goto(host.url);
      const status = await page.evaluate(() => window.__TESSARY__.invoke("app_status", {}));
      assertEqual([status.setupComplete, status.storage, status.unlockedProfileId], [false, null, null], "app_status");
      assert(typeof status.version === "string", "version");
      const refusal = await page.evaluate(() => window.__TESSARY__.invoke("plugin:shell|open", {}).catch((e) => e));
      assertEqual(refusal, "Command plugin:shell|open not allowed by ACL", "ungranted shell call");
      // A long answer comes back whole, its letters outside ASCII and the basic plane intact.
      const long = await page.evaluate(() => {
        const name = "ção🔐".repeat(20000);
        return window.__TESSARY__.invoke(name, {}).then(
          () => "answered",
          (e) => (e === `Command ${name} not found` ? "whole" : String(e).slice(0, 80)),
        );
      });
      assertEqual(long, "whole", "a long answer's text");
      const frozen = await page.evaluate(() => {
        const before = window.__TESSARY__;
        try {
          window.__TESSARY__ = {};
        } catch {
          // strict-mode assignment to a read-only property
        }
        return Object.isFrozen(before) && window.__TESSARY__ === before;
      });
      assert(frozen, "the bridge object can be replaced");
      assertEqual(problems, [], "console");
      await context.close();
    },
  ],
  [
    "an event emitted by the host arrives over the socket to the listener",
    async ({ browser, host }) => {
      const { context, page } = await openPage(browser, host);
      await page.goto(host.url);
      const delivered = await page.evaluate(async () => {
        const bridge = window.__TESSARY__;
        const got = new Promise((resolve) => {
          const handler = bridge.transformCallback((data) => resolve(data));
          bridge
            .invoke("plugin:event|listen", { event: "sync-status", target: { kind: "any" }, handler })
            .then(() => bridge.invoke("test_emit", { event: "sync-status", payload: { state: "ok", pending: 2 } }));
        });
        return Promise.race([got, new Promise((r) => setTimeout(() => r("timeout"), 30_000))]);
      });
      assertEqual(delivered?.event, "sync-status", "event name");
      assertEqual(delivered?.payload, { state: "ok", pending: 2 }, "payload");
      await context.close();
    },
  ],
  [
    "requests without the token, or with a foreign Host or Origin, are refused",
    async ({ browser, host }) => {
      const call = JSON.stringify({ cmd: "test_queue_dialog", args: { kind: "open", answer: "/x" } });
      const good = { Host: `127.0.0.1:${host.port}`, Origin: host.origin, "X-Tessary-Token": host.token };
      const cases = [
        ["no token", { ...good, "X-Tessary-Token": undefined }],
        ["wrong token", { ...good, "X-Tessary-Token": "0".repeat(64) }],
        ["foreign Host", { ...good, Host: `localhost:${host.port}` }],
        ["foreign Origin", { ...good, Origin: "http://localhost:1" }],
        ["no Origin", { ...good, Origin: undefined }],
      ];
      for (const [what, headers] of cases) {
        const clean = Object.fromEntries(Object.entries(headers).filter(([, v]) => v !== undefined));
        const r = await raw(host, { headers: clean, body: call });
        assertEqual(r.status, 403, what);
      }
      // Nothing of the refused calls reached the host.
      const empty = await raw(host, {
        headers: good,
        body: JSON.stringify({ cmd: "plugin:dialog|open", args: { options: {} } }),
      });
      // A refusal is "!" and its JSON, as the page's bridge reads it.
      assertEqual(empty.text, `!${JSON.stringify("nenhum diálogo na fila de teste")}`, "dialog queue");

      // The page reached under another name (a rebinding of the address) is refused.
      const { context, page } = await openPage(browser, host);
      const renamed = await page.goto(`http://localhost:${host.port}/`);
      assertEqual(renamed?.status(), 403, "page under localhost");

      // A page of another origin that somehow holds the token still cannot
      // open the event socket or call a command.
      const foreign = createServer((_, res) => res.end("<!doctype html><title>x</title>"));
      await new Promise((r) => foreign.listen(0, "127.0.0.1", r));
      const foreignUrl = `http://127.0.0.1:${foreign.address().port}/`;
      await page.goto(foreignUrl);
      const outcome = await page.evaluate(
        async ({ origin, port, token }) => {
          const socket = await new Promise((resolve) => {
            const ws = new WebSocket(`ws://127.0.0.1:${port}/events`, ["tessary-events", `tessary-token.${token}`]);
            ws.onopen = () => resolve("open");
            ws.onerror = () => resolve("refused");
          });
          const fetched = await fetch(`${origin}/call`, {
            method: "POST",
            headers: { "Content-Type": "application/json", "X-Tessary-Token": token },
            body: JSON.stringify({ cmd: "app_status", args: {} }),
          }).then(
            (r) => `status ${r.status}`,
            () => "refused",
          );
          return { socket, fetched };
        },
        { origin: host.origin, port: host.port, token: host.token },
      );
      assertEqual(outcome, { socket: "refused", fetched: "refused" }, "foreign origin");
      foreign.close();
      await context.close();
    },
  ],
];
