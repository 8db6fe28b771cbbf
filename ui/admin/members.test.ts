// @vitest-environment node
import { describe, expect, it } from "vitest";
import { formatDate } from "../kit/format";
import { csvCell } from "./csv";
import {
  avatarColorOf,
  filterCounts,
  filterRows,
  memberActions,
  memberStatus,
  membersCsv,
  preselectedRole,
  sendInvitations,
  type Invitation,
  type Member,
} from "./members";

const member = (over: Partial<Member>): Member => ({
  memberId: "m1",
  userId: "u1",
  name: "Mariana Souza",
  email: "mariana@acme.com",
  roles: [{ id: "r-member", name: "member" }],
  status: "active",
  emailVerified: true,
  source: "tenant",
  orgs: [],
  ...over,
});
const invite = (email: string): Invitation => ({ id: `i-${email}`, email, roleId: "r", roleName: "member", createdAt: "2026-01-02T10:00:00Z" });

describe("filterRows", () => {
  const members = [member({ memberId: "a" }), member({ memberId: "b", name: "Bruno", email: "bruno@acme.com", status: "deactivated" })];
  const invites = [invite("joana@acme.com"), invite("carlos@acme.com")];
  it.each([
    ["all", "", ["a", "b", "i-joana@acme.com", "i-carlos@acme.com"]],
    ["all", "  ANA ", ["a", "i-joana@acme.com"]],
    ["active", "", ["a"]],
    ["deactivated", "", ["b"]],
    ["invites", "carl", ["i-carlos@acme.com"]],
    ["active", "bruno", []],
  ] as const)("%s / %j", (filter, search, ids) => {
    expect(filterRows(members, invites, filter, search).map((r) => (r.kind === "member" ? r.member.memberId : r.invite.id))).toStrictEqual(ids);
  });
  it("counts ignore the search", () => {
    expect(filterCounts(members, invites)).toStrictEqual({ all: 4, active: 1, invites: 2, deactivated: 1 });
  });
});

describe("memberStatus", () => {
  const org = (status: number) => ({ orgId: "o", ouId: "ou", orgName: "Acme", status });
  it.each([
    [{ status: "deactivated", orgs: [org(1)] }, "Desativado"],
    [{ orgs: [org(0), org(1)] }, "Aguardando confirmação"],
    [{ orgs: [org(0)] }, "Aguardando aceite"],
    [{ orgs: [org(2)] }, "Ativo"],
    [{ emailVerified: false }, "E-mail não verificado"],
  ])("%j → %s", (over, label) => {
    expect(memberStatus(member(over)).label).toBe(label);
  });
});

describe("memberActions", () => {
  const awaiting = [{ orgId: "o", ouId: "ou", orgName: "Acme", status: 1 }];
  const owner = { roles: [{ id: "r-owner", name: "owner" }], orgs: awaiting };
  it.each([
    [
      "an owner sees everything for a plain member",
      member({ emailVerified: false, orgs: awaiting }),
      true,
      true,
      ["confirm", "orgAccess", "changeRole", "resendVerification", "verifyEmail", "toggleActive", "remove"],
    ],
    ["an admin sees only organization access for an owner", member(owner), false, true, ["orgAccess"]],
    ["an owner may confirm another owner but not change or remove them", member(owner), true, true, ["confirm", "orgAccess"]],
    ["a member from an organization has no access entry", member({ source: "org" }), true, true, []],
    ["an unknown source has no management entries", member({ source: "other" }), true, true, ["orgAccess"]],
    ["no organization listed, no access entry", member({}), true, false, ["changeRole", "toggleActive", "remove"]],
  ])("%s", (_, m, viewerOwner, orgs, expected) => {
    expect(memberActions(m, viewerOwner, orgs)).toStrictEqual(expected);
  });
});

describe("avatarColorOf", () => {
  it("hashes the lower-cased text over its UTF-16 units into the palette", () => {
    // h = ((0·31 + 97)·31 + 98) = 3105; 3105 mod 9 = 0
    expect(avatarColorOf("AB".toLowerCase())).toBe("#1d2939");
    expect(avatarColorOf("Ana@X.com")).toBe(avatarColorOf("ana@x.com"));
  });
});

describe("membersCsv", () => {
  it("guards formulas, quotes separators and lists invitations after members", () => {
    const csv = membersCsv(
      [member({ name: "=1+1", email: "a@x.com", joinedAt: null }), member({ name: "Silva; Ana", email: "b@x.com", status: "deactivated" })],
      [invite("c@x.com")],
    );
    const lines = csv.split("\n");
    expect(lines[0]).toBe("Nome;E-mail;Papel;Situação;Organizações;Desde");
    expect(lines[1]).toBe("'=1+1;a@x.com;Member;Ativo;;");
    expect(lines[2]).toBe('"Silva; Ana";b@x.com;Member;Desativado;;');
    expect(lines[3]).toBe(`c@x.com;c@x.com;Member;Convite pendente;;${formatDate("2026-01-02T10:00:00Z")}`);
    expect(csv.endsWith("\n")).toBe(false);
  });
  it.each([
    ["-2", "'-2"],
    ["@x", "'@x"],
    ['diz "oi"', '"diz ""oi"""'],
    ["a,b", '"a,b"'],
    ["simples", "simples"],
  ])("csvCell %j", (text, expected) => {
    expect(csvCell(text)).toBe(expected);
  });
});

describe("preselectedRole", () => {
  it.each([
    [
      [
        { id: "1", name: "admin" },
        { id: "2", name: "member" },
      ],
      "2",
    ],
    [[{ id: "1", name: "admin" }], "1"],
    [[], ""],
  ])("%j", (roles, id) => {
    expect(preselectedRole(roles)).toBe(id);
  });
});

describe("sendInvitations", () => {
  it("goes on after a refusal and reports the sent and failed addresses", async () => {
    const seen: string[] = [];
    const outcome = await sendInvitations(
      ["a@x.com", "b@x.com", "c@x.com"],
      async (email) => {
        seen.push(email);
        if (email === "b@x.com") throw { code: "CONFLICT", message: "Já é membro" };
      },
      (f) => (f as { message: string }).message,
    );
    expect(seen).toStrictEqual(["a@x.com", "b@x.com", "c@x.com"]);
    expect(outcome).toStrictEqual({ sent: ["a@x.com", "c@x.com"], failed: [{ email: "b@x.com", message: "Já é membro" }] });
  });
});
