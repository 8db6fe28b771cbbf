// @vitest-environment node
import { describe, expect, it } from "vitest";
import { readNativeTable } from "./native-table";

const expected = new Map([
  ["vault_get", [{ key: "id", required: true }]],
  [
    "account_relogin",
    [
      { key: "password", required: true },
      { key: "twoFactor", required: false },
    ],
  ],
]);

describe("readNativeTable", () => {
  it.each([
    [
      "a list of commands",
      [
        { name: "vault_get", args: [{ key: "id" }] },
        {
          command: "account_relogin",
          arguments: [
            { name: "password", required: true },
            { key: "twoFactor", optional: true },
          ],
        },
      ],
    ],
    [
      "an object with commands",
      {
        commands: [
          { name: "vault_get", keys: ["id"] },
          { name: "account_relogin", args: [{ key: "password" }, { key: "twoFactor", required: false }] },
        ],
      },
    ],
    [
      "an object keyed by command",
      {
        vault_get: ["id"],
        account_relogin: {
          args: [
            { key: "password", type: "text" },
            { key: "twoFactor", type: "TwoFactor, optional" },
          ],
        },
      },
    ],
  ])("reads %s", (_label, json) => {
    expect(readNativeTable(JSON.stringify(json))).toStrictEqual(expected);
  });
});
