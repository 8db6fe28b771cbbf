// @vitest-environment node
import { describe, expect, it } from "vitest";
import { overviewChecklist, overviewFigures, ssoConnectedOf, type OverviewRecord } from "./overview";

const m = (status: string) => ({ memberId: status, userId: status, email: `${status}@x.com`, status });

describe("overviewFigures", () => {
  it.each([
    [
      "all loaded",
      { members: [m("a"), m("deactivated")], invites: [], stats: { members: 9, organizations: 2 } },
      { active: 1, pending: 0, deactivated: 1, organizations: 2 },
    ],
    [
      "members failed: the stats' count, the rest unknown",
      { stats: { members: 7, organizations: 1 } },
      { active: 7, pending: "—", deactivated: "—", organizations: 1 },
    ],
    ["everything failed", {}, { active: "—", pending: "—", deactivated: "—", organizations: "—" }],
    [
      "invitations loaded, stats failed",
      { members: [], invites: [{ id: "i", email: "e", roleId: "r", roleName: "member" }] },
      { active: 0, pending: 1, deactivated: 0, organizations: "—" },
    ],
  ])("%s", (_, record, figures) => {
    expect(overviewFigures(record as OverviewRecord)).toStrictEqual(figures);
  });
});

describe("overviewChecklist", () => {
  const states = (r: OverviewRecord) => overviewChecklist(r).map((s) => s.state);
  it.each([
    [
      "policies and single sign-on loaded",
      {
        tenant: {},
        policies: [
          { Type: 0, Enabled: true },
          { Type: 9, Enabled: false },
        ],
        ssoConnected: true,
      },
      ["done", "pending", "pending", "done", "pending"],
    ],
    ["single sign-on failed", { tenant: {}, policies: [] }, ["pending", "pending", "pending", "unavailable", "pending"]],
    ["policies failed as well", { tenant: {} }, ["unavailable", "unavailable", "unavailable", "unavailable", "pending"]],
    ["the tenant failed", { policies: [], ssoConnected: false }, ["pending", "pending", "pending", "pending", "unavailable"]],
    [
      "colours with an empty value only are not a brand",
      { tenant: { settings: { branding: { colors: { primary: "" } } } }, policies: [], ssoConnected: false },
      ["pending", "pending", "pending", "pending", "pending"],
    ],
    [
      "a dark logo is a brand",
      { tenant: { settings: { branding: { logoDark: "x.svg" } } }, policies: [], ssoConnected: false },
      ["pending", "pending", "pending", "pending", "done"],
    ],
    [
      "a colour is a brand",
      { tenant: { settings: { branding: { colors: { primary: "#000000" } } } }, policies: [], ssoConnected: false },
      ["pending", "pending", "pending", "pending", "done"],
    ],
  ])("%s", (_, record, expected) => {
    expect(states(record as OverviewRecord)).toStrictEqual(expected);
  });
});

it.each([
  [{ Enabled: true, Data: { ClientId: "c" } }, true],
  [{ Enabled: true, Data: { ClientId: "" } }, false],
  [{ Enabled: false, Data: { ClientId: "c" } }, false],
  [{ Enabled: true }, false],
  [null, false],
])("ssoConnectedOf %j", (answer, connected) => {
  expect(ssoConnectedOf(answer)).toBe(connected);
});
