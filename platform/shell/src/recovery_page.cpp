#include "shell/backend/recovery_page.h"

#include "shell/backend/local_site.h"

namespace shell {
namespace {

// Every byte but the unreserved ones escaped, as encodeURIComponent does.
std::string query_value(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                            (byte >= '0' && byte <= '9') || c == '-' || c == '_' || c == '.' ||
                            c == '~';
    if (unreserved) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    }
  }
  return out;
}

std::string html_text(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// The page fills itself from its query, as text only. The address it offers to open must
// be a web address: the query is anyone's to write, and a "javascript:" address must not
// run in the shell's origin.
constexpr std::string_view kPageHead = R"HTML(<!doctype html>
<html lang="fr">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1.0">
<title>)HTML";

constexpr std::string_view kPageBody = R"HTML(</title>
<style>
  :root { font-family: Inter, Avenir, Helvetica, Arial, sans-serif; font-size: 16px;
          line-height: 24px; color: #0f0f0f; background: #f6f6f6; }
  main { max-width: 36rem; margin: 0 auto; padding-top: 12vh; text-align: center; }
  .adresse { font-family: monospace; word-break: break-all; color: #555; }
  button { font: inherit; font-weight: 500; padding: 0.6em 1.4em; border-radius: 8px;
           border: 1px solid #646cff; background: #646cff; color: #fff; cursor: pointer; }
  button:hover { background: #535bf2; }
  @media (prefers-color-scheme: dark) {
    :root { color: #f6f6f6; background: #2f2f2f; }
    .adresse { color: #bbb; }
  }
</style>
</head>
<body>
<main>
<h1 id="produit"></h1>
<p id="raison"></p>
<p id="conseil"></p>
<p id="ligne-adresse">Adresse : <span class="adresse" id="adresse"></span></p>
<p id="attente" aria-live="polite"></p>
<p><button id="reessayer" type="button">Réessayer maintenant</button></p>
</main>
<script>
(function () {
  'use strict';
  const product = document.documentElement.dataset.produit;
  const query = new URLSearchParams(location.search);
  const reason = query.get('raison');
  const address = query.get('adresse') || '';
  let seconds = Math.max(0, parseInt(query.get('dans'), 10) || 0);
  const web = /^https?:\/\//i.test(address);
  const text = (id, value) => { document.getElementById(id).textContent = value; };
  text('produit', product);
  if (reason === 'arret') {
    text('raison', 'L\u2019affichage de ' + product + ' s\u2019est arrêté plusieurs fois de suite.');
    text('conseil', 'Si cela se reproduit, redémarrez ce poste.');
  } else {
    text('raison', 'Connexion à ' + product + ' impossible pour le moment.');
    text('conseil', 'Vérifiez que ce poste est bien relié à Internet.');
  }
  text('adresse', web ? address : '');
  document.getElementById('ligne-adresse').hidden = !web;
  const button = document.getElementById('reessayer');
  button.hidden = !web;
  button.addEventListener('click', function () {
    if (web) location.replace(address);
  });
  function tick() {
    if (!web) return;
    text('attente', seconds > 0
        ? 'Nouvelle tentative dans ' + seconds + ' s.'
        : 'Nouvelle tentative en cours…');
    if (seconds > 0) { seconds -= 1; setTimeout(tick, 1000); }
  }
  tick();
})();
</script>
</body>
</html>
)HTML";

}  // namespace

std::string recovery_page_address(std::string_view local_origin, RecoveryReason reason,
                                  std::string_view address, std::chrono::seconds retry_in) {
  std::string out(local_origin);
  out += kRecoveryPagePath;
  out += reason == RecoveryReason::crashed ? "?raison=arret" : "?raison=reseau";
  out += "&dans=" + std::to_string(retry_in.count());
  out += "&adresse=" + query_value(address);
  return out;
}

std::string recovery_page_html(std::string_view product_name) {
  std::string page(kPageHead);
  page += html_text(product_name);
  page += kPageBody;
  // The product name reaches the script through the root element, as text.
  const std::string root = "<html lang=\"fr\">";
  page.replace(page.find(root), root.size(),
               "<html lang=\"fr\" data-produit=\"" + html_text(product_name) + "\">");
  return page;
}

}  // namespace shell
