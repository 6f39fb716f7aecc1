#include "shell/backend/recovery.h"

#include <array>

namespace shell {
namespace {

constexpr std::array<std::chrono::seconds, 5> kDelays{
    std::chrono::seconds(2), std::chrono::seconds(4), std::chrono::seconds(8),
    std::chrono::seconds(15), std::chrono::seconds(30)};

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

std::chrono::seconds RetrySchedule::next() {
  const std::chrono::seconds delay =
      kDelays[attempt_ < kDelays.size() ? attempt_ : kDelays.size() - 1];
  if (attempt_ < kDelays.size()) ++attempt_;
  return delay;
}

bool CrashBudget::spend(std::chrono::steady_clock::time_point now) {
  while (!spent_.empty() && now - spent_.front() >= window_) spent_.pop_front();
  if (spent_.size() >= reloads_) return false;
  spent_.push_back(now);
  return true;
}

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

bool Recovery::is_recovery_page(std::string_view address) const {
  const std::string prefix = local_origin_ + std::string(kRecoveryPagePath);
  return address.substr(0, prefix.size()) == prefix;
}

void Recovery::committed(std::string_view address) {
  if (is_recovery_page(address)) return;
  // Whatever committed replaces the page that could not be shown, the recovery ends.
  last_page_ = std::string(address);
  if (pending_) {
    pending_.reset();
    host_.stop_timer();
  }
  schedule_.reset();
}

void Recovery::wait_and_retry(const std::string& address, RecoveryReason reason) {
  const std::chrono::seconds delay = schedule_.next();
  pending_ = address;
  pending_reason_ = reason;
  host_.start_timer(delay);
  host_.load(recovery_page_address(local_origin_, reason, address, delay));
  host_.report("next attempt at " + address + " in " + std::to_string(delay.count()) + " s");
}

void Recovery::navigation_failed(const std::string& address, LoadFailure failure,
                                 std::string_view detail) {
  if (is_recovery_page(address)) return;
  switch (failure) {
    case LoadFailure::network:
      host_.report(address + " cannot be reached (" + std::string(detail) + ")");
      wait_and_retry(address, RecoveryReason::unreachable);
      return;
    case LoadFailure::certificate:
      host_.report(address + ": certificate refused (" + std::string(detail) +
                   "); not tried again");
      return;
    case LoadFailure::cancelled:
    case LoadFailure::other:
      return;
  }
}

void Recovery::content_crashed(const std::string& shown,
                               std::chrono::steady_clock::time_point now) {
  if (pending_) {
    // The recovery page itself went down: show it again, the wait goes on.
    host_.report("web content ended abnormally while waiting; showing the recovery page again");
    wait_and_retry(std::string(*pending_), pending_reason_);
    return;
  }
  const std::string address = shown.empty() || is_recovery_page(shown) ? last_page_ : shown;
  if (address.empty()) return;
  if (crashes_.spend(now)) {
    host_.report("web content ended abnormally; reloading " + address);
    host_.load(address);
    return;
  }
  host_.report("web content ended abnormally " + std::to_string(kCrashReloads + 1) +
               " times within a minute");
  wait_and_retry(address, RecoveryReason::crashed);
}

void Recovery::retry_now(const char* why) {
  if (!pending_) return;
  const std::string address = *pending_;
  host_.stop_timer();
  host_.report(std::string(why) + "; trying " + address + " again");
  host_.load(address);
}

void Recovery::timer_fired() { retry_now("the wait is over"); }

void Recovery::network_available() { retry_now("the network is back"); }

void Recovery::reload_requested() {
  if (pending_) {
    retry_now("reload asked for");
    return;
  }
  host_.reload();
}

}  // namespace shell
