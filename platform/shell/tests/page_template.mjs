// The shell's page scripts and pages as files, filled in as the shell fills them
// (shell/backend/page_template.h), for the tests that run them in Node's engine. Each value
// is given as the text that goes into its place; a place without a value, a value without
// a place, or a "{{" that opens no place fails, as it does natively.

import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const shellDir = join(dirname(fileURLToPath(import.meta.url)), "..");

// The file at `path` under platform/shell, as text.
export function shellFile(path) {
  return readFileSync(join(shellDir, path), "utf8");
}

// Every {{NAME}} of `text` and where it stands, in order; throws on a malformed place.
export function places(text) {
  const found = [];
  for (let at = text.indexOf("{{"); at >= 0; at = text.indexOf("{{", at + 2)) {
    const match = /^\{\{([A-Z0-9_]+)\}\}/.exec(text.slice(at));
    if (match === null) throw new Error(`a "{{" at ${at} opens no {{NAME}} place`);
    found.push({ name: match[1], at, length: match[0].length });
    at += match[0].length - 2;
  }
  return found;
}

export function fill(text, values) {
  const unused = new Set(Object.keys(values));
  let out = "";
  let at = 0;
  for (const place of places(text)) {
    if (!Object.hasOwn(values, place.name)) throw new Error(`{{${place.name}}} has no value`);
    unused.delete(place.name);
    out += text.slice(at, place.at) + values[place.name];
    at = place.at + place.length;
  }
  if (unused.size > 0) throw new Error(`${[...unused].join(", ")} has no place in the text`);
  return out + text.slice(at);
}

// JavaScript literals, as the shell writes them.
export const js = {
  string: (text) => JSON.stringify(text),
  number: (number) => String(number),
  boolean: (value) => String(value),
};

// The core's page channel with its bound on pieces (the native end's, or one a test picks).
export function pageChannel({ piecesAtMost = 4 << 20 } = {}) {
  return fill(shellFile("src/page_channel.js"), { PIECES_AT_MOST: js.number(piecesAtMost) });
}

// The rule for which documents may invoke, for the local origin `scheme`://`host`.
export function mayInvoke({ scheme, host, granted }) {
  return fill(shellFile("src/may_invoke.js"), {
    LOCAL_PROTOCOL: js.string(`${scheme}:`),
    LOCAL_HOST: js.string(host),
    LOCAL_PAGES_GRANTED: js.boolean(granted),
    SHELL_PAGES_PREFIX: js.string("/.hublot/"),
  });
}
