#include "spooler/winspool/winspool_spooler.h"

#include <algorithm>
#include <utility>

#include "spooler/winspool/failure.h"
#include "spooler/winspool/level2.h"
#include "text/utf.h"

namespace spooler::winspool {
namespace {

constexpr char16_t RAW_DATA_TYPE[] = u"RAW";

// A document of one page on an opened printer.
class WinspoolJob final : public Job {
 public:
  WinspoolJob(Calls& calls, Handle printer) : calls_(calls), printer_(printer) {}
  WinspoolJob(const WinspoolJob&) = delete;
  WinspoolJob& operator=(const WinspoolJob&) = delete;
  ~WinspoolJob() override {
    // Ended, never aborted: what the spooler already holds is printed.
    if (page_started_) (void)calls_.end_page(printer_);
    (void)calls_.end_doc(printer_);
  }

  Outcome<void> start_page() override {
    if (!calls_.start_page(printer_)) return base::Err{os_failure(calls_, calls_.last_error())};
    page_started_ = true;
    return {};
  }

  Outcome<std::uint32_t> write(std::span<const std::uint8_t> bytes) override {
    std::uint32_t written = 0;
    if (!calls_.write(printer_, bytes.data(), static_cast<std::uint32_t>(bytes.size()), written)) {
      return base::Err{os_failure(calls_, calls_.last_error())};
    }
    return written;
  }

 private:
  Calls& calls_;
  Handle printer_;
  bool page_started_ = false;
};

class WinspoolPrinter final : public OpenPrinter {
 public:
  WinspoolPrinter(Calls& calls, Handle handle) : calls_(calls), handle_(handle) {}
  WinspoolPrinter(const WinspoolPrinter&) = delete;
  WinspoolPrinter& operator=(const WinspoolPrinter&) = delete;
  ~WinspoolPrinter() override { (void)calls_.close_printer(handle_); }

  Outcome<void> purge() override {
    // The failure is made at once: the last error is read before the handle closes.
    if (!calls_.purge(handle_)) return base::Err{status_failure(calls_, calls_.last_error())};
    return {};
  }

  Outcome<std::unique_ptr<Job>> start_job(std::string_view document_name) override {
    const std::u16string name = text::utf8_to_utf16(document_name);  // c_str() terminates it
    if (calls_.start_doc(handle_, name.c_str(), RAW_DATA_TYPE) == 0) {
      return base::Err{os_failure(calls_, calls_.last_error())};
    }
    return std::unique_ptr<Job>(std::make_unique<WinspoolJob>(calls_, handle_));
  }

 private:
  Calls& calls_;
  Handle handle_;
};

}  // namespace

Outcome<std::vector<Printer>> WinspoolSpooler::printers() {
  // The size query is expected to "fail" with an insufficient buffer; only the size it
  // reports matters, and none at all means no printers. A refusal for any other reason
  // means no list was read at all (the spooler service is stopped): the cashier must hear
  // that the printers cannot be read, not that the chosen one has gone.
  std::uint32_t needed = 0;
  std::uint32_t returned = 0;
  if (!calls_.enum_printers(nullptr, 0, needed, returned) && needed == 0) {
    const std::uint32_t error = calls_.last_error();
    if (error != error::success && error != error::insufficient_buffer) {
      return base::Err{status_failure(calls_, error)};
    }
  }
  if (needed == 0) return std::vector<Printer>{};

  // Whole 64-bit words: zero-filled, aligned for the entries' pointers.
  std::vector<std::uint64_t> words((std::size_t{needed} + 7) / 8);
  auto* buffer = reinterpret_cast<std::byte*>(words.data());
  returned = 0;
  if (!calls_.enum_printers(buffer, needed, needed, returned)) {
    return base::Err{status_failure(calls_, calls_.last_error())};
  }
  const auto fits = static_cast<std::uint32_t>(words.size() * 8 / sizeof(Level2Entry));
  return printers_from_level2(buffer, std::min(returned, fits));
}

std::optional<std::string> WinspoolSpooler::default_printer() {
  std::uint32_t size = 0;
  (void)calls_.get_default_printer(nullptr, size);
  if (size == 0) return std::nullopt;
  std::u16string buffer(size, u'\0');
  if (!calls_.get_default_printer(buffer.data(), size)) return std::nullopt;
  // The name may fill the buffer without a terminator; then all of it is the name.
  const auto end = buffer.find(u'\0');
  if (end != std::u16string::npos) buffer.resize(end);
  return text::utf16_to_utf8_lenient(buffer);
}

Outcome<std::unique_ptr<OpenPrinter>> WinspoolSpooler::open_printer(std::string_view name) {
  const std::u16string wide = text::utf8_to_utf16(name);  // c_str() terminates it
  Handle handle = nullptr;
  if (!calls_.open_printer(wide.c_str(), handle)) {
    return base::Err{status_failure(calls_, calls_.last_error())};
  }
  return std::unique_ptr<OpenPrinter>(std::make_unique<WinspoolPrinter>(calls_, handle));
}

}  // namespace spooler::winspool
