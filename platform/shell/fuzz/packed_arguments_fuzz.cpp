// Feeds arbitrary argument text with one packed byte member beside it (as the page
// channel sends large byte arrays) and checks that whatever is accepted decodes to
// exactly the announced number of bytes, and that nothing crashes on the way.
//
// Input layout: 2 bytes of count (little endian), then the JSON text, a newline, and the
// base64 text of member "bytes".

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "shell/arguments.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint64_t count = data[0] | (static_cast<std::uint64_t>(data[1]) << 8);
  const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::size_t newline = rest.find('\n');
  const std::string json(rest.substr(0, newline));
  const std::string base64(newline == std::string_view::npos ? std::string_view()
                                                             : rest.substr(newline + 1));

  std::vector<shell::InvokeArguments::PackedBytes> packed;
  packed.push_back({"bytes", count, base64, nullptr});
  auto arguments = shell::InvokeArguments::from_json(json, std::move(packed));
  if (!arguments) return 0;

  auto bytes = arguments->bytes("print_raw", "bytes");
  if (bytes && bytes->size() != count) std::abort();
  // A packed member is an array: it can never read as a string.
  if (arguments->string("print_raw", "bytes")) std::abort();
  static_cast<void>(arguments->string("print_raw", "printerName"));
  return 0;
}
