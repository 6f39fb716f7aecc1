// The shell's recovery page (src/recovery.html), its script run in a fresh JavaScript
// context against a stand-in of the page: one element for each id the page's markup has,
// its root element's data-produit as a browser reads it, and the address's query. What the
// page shows and opens comes from its query, which anyone can write.

import assert from "node:assert/strict";
import { test } from "node:test";
import vm from "node:vm";

import { fill, shellFile } from "./page_template.mjs";

// HTML text as the shell writes it (TemplateValue::html_text), and read back.
const entities = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };
const escape = (text) => text.replace(/[&<>"']/g, (c) => entities[c]);
const unescape = (html) =>
  html.replace(/&(amp|lt|gt|quot|#39);/g, (e) => Object.keys(entities).find((c) => entities[c] === e));

// The page for `product`, opened with `query`: `elements` by id, `replaced` the addresses
// it went to, `tick()` lets a second pass.
function open(query, { product = "Korvalis" } = {}) {
  const html = fill(shellFile("src/recovery.html"), { PRODUCT: escape(product) });
  const scripts = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)];
  assert.equal(scripts.length, 1, "one inline script");
  const elements = {};
  for (const [, id] of html.matchAll(/\bid="([^"]+)"/g)) {
    elements[id] = {
      textContent: "",
      hidden: false,
      listeners: {},
      addEventListener(type, listener) { this.listeners[type] = listener; },
    };
  }
  const root = /<html [^>]*data-produit="([^"]*)"/.exec(html);
  assert.ok(root, "the root element carries the product");
  const replaced = [];
  const timers = [];
  vm.runInNewContext(scripts[0][1], {
    URLSearchParams,
    document: {
      documentElement: { dataset: { produit: unescape(root[1]) } },
      getElementById: (id) => elements[id] ?? null,
    },
    location: { search: `?${new URLSearchParams(query)}`, replace: (url) => replaced.push(url) },
    setTimeout: (callback, delay) => timers.push({ callback, delay }),
  });
  const tick = () => {
    const timer = timers.shift();
    assert.equal(timer?.delay, 1000, "a second between two passes");
    timer.callback();
  };
  return { elements, replaced, tick, timers, click: () => elements.reessayer.listeners.click() };
}

test("the product is shown as text, in the title and the heading", () => {
  const product = "Caisse <b>&\"' {{PRODUCT}}";
  const { elements } = open({ raison: "reseau" }, { product });
  assert.equal(elements.produit.textContent, product);
  const html = fill(shellFile("src/recovery.html"), { PRODUCT: escape(product) });
  assert.match(html, /<title>Caisse &lt;b&gt;&amp;&quot;&#39; \{\{PRODUCT\}\}<\/title>/);
});

test("each reason has its French sentences", () => {
  const cases = [
    { raison: "reseau", said: "Connexion à Korvalis impossible pour le moment.",
      advice: "Vérifiez que ce poste est bien relié à Internet." },
    { raison: "arret", said: "L\u2019affichage de Korvalis s\u2019est arrêté plusieurs fois de suite.",
      advice: "Si cela se reproduit, redémarrez ce poste." },
    { raison: "autre", said: "Connexion à Korvalis impossible pour le moment.",
      advice: "Vérifiez que ce poste est bien relié à Internet." },
  ];
  for (const c of cases) {
    const { elements } = open({ raison: c.raison, adresse: "https://app.example/" });
    assert.equal(elements.raison.textContent, c.said, c.raison);
    assert.equal(elements.conseil.textContent, c.advice, c.raison);
  }
});

test("only a web address is shown, offered, retried and opened", () => {
  const cases = [
    { address: "https://app.example/caisse?a=1#x", web: true },
    { address: "http://app.example/", web: true },
    { address: "HTTPS://APP.EXAMPLE/", web: true },
    { address: "javascript:alert(document.cookie)", web: false },
    { address: "JavaScript://app.example/%0aalert(1)", web: false },
    { address: "data:text/html,<script>alert(1)</script>", web: false },
    { address: " https://app.example/", web: false },
    { address: "hublot://localhost/.hublot/recovery.html", web: false },
    { address: "", web: false },
  ];
  for (const { address, web } of cases) {
    const { elements, replaced, click, timers } = open({ raison: "reseau", dans: "5", adresse: address });
    assert.equal(elements.adresse.textContent, web ? address : "", address);
    assert.equal(elements["ligne-adresse"].hidden, !web, address);
    assert.equal(elements.reessayer.hidden, !web, address);
    assert.equal(elements.attente.textContent, web ? "Nouvelle tentative dans 5 s." : "", address);
    assert.equal(timers.length, web ? 1 : 0, address);
    click();
    assert.deepEqual(replaced, web ? [address] : [], address);
  }
});

test("the countdown goes down a second at a time, then says the attempt is under way", () => {
  const { elements, tick, timers } = open({ raison: "reseau", dans: "2", adresse: "https://a.example/" });
  const shown = [elements.attente.textContent];
  while (timers.length > 0) {
    tick();
    shown.push(elements.attente.textContent);
  }
  assert.deepEqual(shown, ["Nouvelle tentative dans 2 s.", "Nouvelle tentative dans 1 s.",
                           "Nouvelle tentative en cours…"]);
});

test("a delay that is missing, negative or not a number is no delay", () => {
  for (const dans of [undefined, "-4", "abc", ""]) {
    const query = { raison: "reseau", adresse: "https://a.example/" };
    if (dans !== undefined) query.dans = dans;
    const { elements, timers } = open(query);
    assert.equal(elements.attente.textContent, "Nouvelle tentative en cours…", String(dans));
    assert.equal(timers.length, 0, String(dans));
  }
});
