// Compiles each page script (and each inline script of a page) named on the command line,
// so that a syntax error fails here rather than in a web view. A {{NAME}} place stands for
// a literal or another script: it is compiled as 0.
//
//   node check_page_scripts.mjs FILE...

import { readFileSync } from "node:fs";
import vm from "node:vm";

import { places } from "./page_template.mjs";

function placesAsZero(text) {
  let out = "";
  let at = 0;
  for (const place of places(text)) {
    out += text.slice(at, place.at) + "0";
    at = place.at + place.length;
  }
  return out + text.slice(at);
}

let failed = 0;
for (const file of process.argv.slice(2)) {
  const text = readFileSync(file, "utf8");
  const scripts = file.endsWith(".html")
    ? [...text.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1])
    : [text];
  if (scripts.length === 0) {
    console.error(`${file}: no script`);
    failed++;
  }
  for (const script of scripts) {
    try {
      new vm.Script(placesAsZero(script), { filename: file });
    } catch (error) {
      console.error(`${file}: ${error.message}\n${error.stack.split("\n")[0]}`);
      failed++;
    }
  }
}
console.log(`${process.argv.length - 2} files, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
