#pragma once

// Joins pieces into one string with a single allocation. Also sidesteps a false
// -Wrestrict of GCC 12 at -O3 on `"literal" + std::string(...)`.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace base {

inline std::string concat(std::initializer_list<std::string_view> pieces) {
  std::size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  std::string out;
  out.reserve(size);
  for (std::string_view piece : pieces) out += piece;
  return out;
}

}  // namespace base
