// The Windows build's preview: the renderer's libraries (zint, FreeType, libpng) are Debian's.

#include <ostream>

#include "support_cli.h"
#include "ticket_preview.h"

namespace korvalis::support {

int preview_ticket(const std::vector<std::string>& operands, std::ostream&, std::ostream& err) {
  if (operands.empty()) return EXIT_USAGE;
  err << "L'aperçu des tickets (preview) n'existe que dans la version Linux de "
         "korvalis-support.\n";
  return EXIT_COMMAND_FAILED;
}

}  // namespace korvalis::support
