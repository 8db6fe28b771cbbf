// @vitest-environment node
import { describe, expect, it } from "vitest";
import { buildPostgresUrl, percentEncode, type PostgresForm } from "./postgres-url";

const form: PostgresForm = {
  host: "db.escritorio.lan",
  port: "5432",
  database: "tessary",
  user: "ana",
  password: "",
  sslmode: "verify-full",
  ca: "",
};

describe("buildPostgresUrl", () => {
  it.each([
    ["plain form without password", {}, "postgres://ana@db.escritorio.lan:5432/tessary?sslmode=verify-full"],
    [
      "trims user, host, port and database",
      { user: " ana ", host: " db ", port: " 5433 ", database: " cofre " },
      "postgres://ana@db:5433/cofre?sslmode=verify-full",
    ],
    ["an empty port becomes 5432", { port: "  " }, "postgres://ana@db.escritorio.lan:5432/tessary?sslmode=verify-full"],
    [
      "password is encoded and not trimmed",
      { password: " p@ss:w/rd?#& " },
      "postgres://ana:%20p%40ss%3Aw%2Frd%3F%23%26%20@db.escritorio.lan:5432/tessary?sslmode=verify-full",
    ],
    [
      "a plus and a percent in the password survive form decoding",
      { password: "a+b%41" },
      "postgres://ana:a%2Bb%2541@db.escritorio.lan:5432/tessary?sslmode=verify-full",
    ],
    [
      "the unreserved marks stay as they are",
      { password: "-_.!~*'()" },
      "postgres://ana:-_.!~*'()@db.escritorio.lan:5432/tessary?sslmode=verify-full",
    ],
    ["user with an at sign and accents", { user: "joão@firma" }, "postgres://jo%C3%A3o%40firma@db.escritorio.lan:5432/tessary?sslmode=verify-full"],
    ["database name with a slash and a blank", { database: "cofre/a b" }, "postgres://ana@db.escritorio.lan:5432/cofre%2Fa%20b?sslmode=verify-full"],
    [
      "CA path encoded after the mode",
      { sslmode: "verify-ca", ca: "/etc/ssl/empresa ca.pem" },
      "postgres://ana@db.escritorio.lan:5432/tessary?sslmode=verify-ca&sslrootcert=%2Fetc%2Fssl%2Fempresa%20ca.pem",
    ],
    ["no CA with mode disable", { sslmode: "disable", ca: "/ca.pem" }, "postgres://ana@db.escritorio.lan:5432/tessary?sslmode=disable"],
    ["a bracketed IPv6 host stays as typed", { host: "[fe80::1]" }, "postgres://ana@[fe80::1]:5432/tessary?sslmode=verify-full"],
    [
      "a bare IPv6 host is bracketed so its colons do not read as the port",
      { host: "fe80::1" },
      "postgres://ana@[fe80::1]:5432/tessary?sslmode=verify-full",
    ],
    [
      "an emoji in the password is written as its four UTF-8 bytes",
      { password: "🔑" },
      "postgres://ana:%F0%9F%94%91@db.escritorio.lan:5432/tessary?sslmode=verify-full",
    ],
  ] as [string, Partial<PostgresForm>, string][])("%s", (_label, change, expected) => {
    expect(buildPostgresUrl({ ...form, ...change })).toBe(expected);
  });

  it("the user, password and database read back to what was typed", () => {
    const typed = { user: "u:ç@x", password: "p@:/?#[]%+ ç", database: "d?b#" };
    const url = new URL(buildPostgresUrl({ ...form, ...typed }));
    expect(decodeURIComponent(url.username)).toBe(typed.user);
    expect(decodeURIComponent(url.password)).toBe(typed.password);
    expect(decodeURIComponent(url.pathname.slice(1))).toBe(typed.database);
  });
});

describe("percentEncode", () => {
  it("does not throw on a lone surrogate, unlike encodeURIComponent", () => {
    expect(() => encodeURIComponent("a\uD800")).toThrow();
    expect(percentEncode("a\uD800")).toBe("a%EF%BF%BD");
  });
});
