// Feeds arbitrary printer data through the level-2 layout and back through the winspool
// enumeration, and arbitrary UTF-16 through the member decoding: nothing may crash, and
// every entry must come out exactly as its strict decoding says (empty when malformed).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "spooler/winspool/fake_calls.h"
#include "spooler/winspool/level2.h"
#include "spooler/winspool/level2_writer.h"
#include "spooler/winspool/winspool_spooler.h"
#include "text/utf.h"

namespace {

using spooler::winspool::Level2Entry;
using spooler::winspool::PrinterRecordSource;

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  char16_t unit() {
    const auto low = byte();
    return static_cast<char16_t>(low | (byte() << 8));
  }
  std::uint32_t u32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= std::uint32_t{byte()} << (8 * i);
    return value;
  }
  // Absent, or a short string biased towards surrogates and NUL.
  std::optional<std::u16string> member() {
    const auto control = byte();
    if (control % 5 == 0) return std::nullopt;
    std::u16string text(control % 9, u'\0');
    for (auto& c : text) {
      const auto kind = byte() % 4;
      c = kind == 0 ? static_cast<char16_t>(0xD800 + byte() % 0x800) : unit();
    }
    return text;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

std::string expected_text(const std::optional<std::u16string>& member) {
  if (!member) return {};
  const std::u16string_view up_to_nul(member->c_str());
  auto decoded = text::utf16_to_utf8(up_to_nul);
  return decoded ? std::move(decoded).value() : std::string();
}

void check(bool condition) {
  if (!condition) __builtin_trap();
}

// Printers laid out by the writer, read back by the winspool enumeration through the
// scripted calls.
void round_trip(Input& input) {
  spooler::winspool::FakeCalls calls;
  std::vector<spooler::Printer> expected;
  for (int i = input.byte() % 12; i > 0 && !input.empty(); --i) {
    PrinterRecordSource source;
    source.printer_name = input.member();
    source.comment = input.member();
    source.location = input.member();
    source.port_name = input.member();
    source.driver_name = input.member();
    source.status = input.u32();
    source.jobs = input.u32();
    expected.push_back({expected_text(source.printer_name), expected_text(source.comment),
                        expected_text(source.location), expected_text(source.port_name),
                        expected_text(source.driver_name), source.status, source.jobs});
    calls.add_printer(std::move(source));
  }
  spooler::winspool::WinspoolSpooler spooler(calls);
  auto printers = spooler.printers();
  check(printers.has_value());
  check(*printers == expected);
}

// Entries whose members point anywhere into a block of arbitrary units.
void arbitrary_strings(Input& input) {
  const std::size_t count = input.byte() % 8;
  const std::size_t units = 1 + input.byte();
  std::vector<char16_t> block(units);
  for (auto& unit : block) unit = input.unit();
  block.back() = u'\0';  // every member ends inside the block
  std::vector<std::byte> buffer(count * sizeof(Level2Entry));
  for (std::size_t i = 0; i < count; ++i) {
    Level2Entry entry{};
    const char16_t** members[] = {&entry.printer_name, &entry.comment, &entry.location,
                                  &entry.port_name, &entry.driver_name};
    for (auto* member : members) {
      const auto offset = input.byte();
      *member = offset == 0xFF ? nullptr : block.data() + offset % units;
    }
    std::memcpy(buffer.data() + i * sizeof entry, &entry, sizeof entry);
  }
  const auto printers =
      spooler::winspool::printers_from_level2(buffer.data(), static_cast<std::uint32_t>(count));
  check(printers.size() == count);
  for (const auto& printer : printers) {
    check(text::is_valid_utf8(printer.name) && text::is_valid_utf8(printer.comment) &&
          text::is_valid_utf8(printer.location) && text::is_valid_utf8(printer.port) &&
          text::is_valid_utf8(printer.driver));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input(data, size);
  if (input.byte() % 2 == 0) {
    round_trip(input);
  } else {
    arbitrary_strings(input);
  }
  return 0;
}
