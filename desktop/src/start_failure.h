#pragma once

// What the person in front of the till is told when the program cannot start: the program
// has no console, so beside the English line on standard error (for a technician's logs) a
// French sentence is shown in a box, saying what to do where the cause is known.

#include <string>
#include <string_view>

#include "shell/app.h"

namespace korvalis {

inline constexpr std::string_view RUNTIME_MISSING_NOTICE =
    "Le composant Microsoft Edge WebView2 n'est pas installé sur ce poste. Réinstallez "
    "Korvalis ou contactez le support.";

// The runtime is registered, so the installer skips it: reinstalling Korvalis would not help.
inline constexpr std::string_view RUNTIME_UNUSABLE_NOTICE =
    "Le composant Microsoft Edge WebView2 est installé sur ce poste mais inutilisable. "
    "Réparez-le (Paramètres > Applications > Microsoft Edge WebView2 Runtime > Modifier > "
    "Réparer) ou réinstallez-le avec son programme d'installation autonome, puis relancez "
    "Korvalis ; réinstaller Korvalis ne suffit pas. Si le problème persiste, contactez le "
    "support.";

inline constexpr std::string_view DATA_FOLDER_IN_USE_NOTICE =
    "Les données de Korvalis sont déjà utilisées par un autre programme (une autre version de "
    "Korvalis est peut-être ouverte). Fermez-le ou redémarrez le poste, puis relancez Korvalis.";

// The sentence shown for a failure with `cause`; `reason` is the shell's own English text.
std::string start_failure_notice(shell::StartFailure::Cause cause, std::string_view reason);

}  // namespace korvalis
