#pragma once

// A string the runtime handed out (an out-parameter LPWSTR): ours to free with
// CoTaskMemFree, which this owner does when it goes.

#include <objbase.h>

#include <cwchar>
#include <string>
#include <string_view>
#include <utility>

#include "text/utf.h"

namespace shell::webview2 {

class TaskString {
 public:
  TaskString() = default;
  TaskString(const TaskString&) = delete;
  TaskString& operator=(const TaskString&) = delete;
  TaskString(TaskString&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  TaskString& operator=(TaskString&& other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~TaskString() {
    if (p_ != nullptr) CoTaskMemFree(p_);
  }

  // For the out-parameter: drops what is held and lends the slot.
  LPWSTR* put() {
    *this = TaskString();
    return &p_;
  }
  // Hands the memory to the caller, who frees it with CoTaskMemFree.
  LPWSTR release() { return std::exchange(p_, nullptr); }

  std::u16string_view view() const {
    if (p_ == nullptr) return {};
    return {reinterpret_cast<const char16_t*>(p_), std::wcslen(p_)};
  }
  // As UTF-8; an unpaired surrogate becomes U+FFFD.
  std::string utf8() const { return text::utf16_to_utf8_lenient(view()); }

 private:
  LPWSTR p_ = nullptr;
};

// UTF-8 text as the runtime's wide strings.
inline std::wstring widen(std::string_view utf8) {
  const std::u16string wide = text::utf8_to_utf16(utf8);
  return std::wstring(wide.begin(), wide.end());
}

}  // namespace shell::webview2
