#include "ticket_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace korvalis::support {
namespace {

struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string unreadable(const std::filesystem::path& path, int error) {
  const auto u8 = path.u8string();
  return "Impossible de lire le fichier « " + std::string(u8.begin(), u8.end()) +
         " » : " + std::strerror(error);
}

}  // namespace

base::Result<std::vector<std::uint8_t>, std::string> read_ticket_file(
    const std::filesystem::path& path, std::size_t limit) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return base::Err{unreadable(path, EISDIR)};
#ifdef _WIN32
  std::unique_ptr<std::FILE, FileClose> file(_wfopen(path.c_str(), L"rb"));
#else
  std::unique_ptr<std::FILE, FileClose> file(std::fopen(path.c_str(), "rb"));
#endif
  if (!file) return base::Err{unreadable(path, errno)};
  std::vector<std::uint8_t> bytes(limit);
  const std::size_t got = std::fread(bytes.data(), 1, limit, file.get());
  if (std::ferror(file.get())) return base::Err{unreadable(path, errno)};
  bytes.resize(got);
  return bytes;
}

}  // namespace korvalis::support
