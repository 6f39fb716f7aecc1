#include "shell/backend/committed_document.h"

#include <cstdint>
#include <iterator>

#ifdef _WIN32
#include <windows.h>
// windows.h first: bcrypt.h relies on its types.
#include <bcrypt.h>
#else
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#endif

namespace shell {
namespace {

constexpr std::size_t kTokenBytes = 16;  // 128 bits: not guessable within a document's life

std::string to_hex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0xF]);
  }
  return out;
}

// `count` bytes from the operating system's cryptographic random source.
base::Result<std::string, std::string> secure_random_bytes(std::size_t count) {
  std::string bytes(count, '\0');
#ifdef _WIN32
  const NTSTATUS status =
      BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(bytes.data()), static_cast<ULONG>(count),
                      BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status < 0) return base::Err{std::string("the system gave no random bytes")};
#else
  std::size_t filled = 0;
  while (filled < count) {
    const ssize_t got = getrandom(bytes.data() + filled, count - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return base::Err{std::string("the system gave no random bytes: ") + std::strerror(errno)};
    }
    filled += static_cast<std::size_t>(got);
  }
#endif
  return bytes;
}

}  // namespace

void CommittedDocument::leave_current() {
  if (!token_.empty()) {
    if (left_.size() == kRemembered) left_.erase(left_.begin());
    left_.push_back({std::move(address_), std::move(token_)});
  }
  token_.clear();
  address_.clear();
}

base::Result<std::string, std::string> CommittedDocument::commit(std::string_view address,
                                                                 bool may_invoke) {
  leave_current();
  if (!may_invoke) return std::string();
  auto bytes = secure_random_bytes(kTokenBytes);
  if (!bytes) return base::Err{std::move(bytes).error()};
  token_ = to_hex(*bytes);
  address_ = std::string(address);
  return token_;
}

bool CommittedDocument::restore(std::string_view address) {
  for (auto left = left_.rbegin(); left != left_.rend(); ++left) {
    if (left->address != address) continue;
    Left back = std::move(*left);
    left_.erase(std::next(left).base());
    leave_current();
    token_ = std::move(back.token);
    address_ = std::move(back.address);
    return true;
  }
  return false;
}

void CommittedDocument::revoke() {
  token_.clear();
  address_.clear();
  left_.clear();
}

bool CommittedDocument::admits(std::string_view token) const {
  if (token_.empty() || token.size() != token_.size()) return false;
  // Compared in full whatever the first difference: how long a refusal takes says nothing
  // about how much of a guess was right.
  unsigned char difference = 0;
  for (std::size_t i = 0; i < token.size(); ++i) {
    difference |= static_cast<unsigned char>(token[i] ^ token_[i]);
  }
  return difference == 0;
}

}  // namespace shell
