#include "shell/backend/local_pages.h"

#include <cstdint>
#include <memory>
#include <utility>

#if SHELL_LOCAL_PAGES_BROTLI
#include <brotli/decode.h>
#endif

namespace shell {
namespace {

#if SHELL_LOCAL_PAGES_BROTLI
// The local pages are a few kilobytes; a stream that claims more than this is not one of
// them, whatever its header says.
constexpr std::size_t kMaxPageSize = 16 * 1024 * 1024;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

base::Result<std::string, std::string> decode(std::span<const std::uint8_t> stored) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return base::Err{std::string("cannot create a Brotli decoder")};

  std::string out;
  const std::uint8_t* next_in = stored.data();
  std::size_t available_in = stored.size();
  std::uint8_t buffer[4096];
  for (;;) {
    std::uint8_t* next_out = buffer;
    std::size_t available_out = sizeof buffer;
    BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
    if (out.size() > kMaxPageSize) return base::Err{std::string("local page too large")};
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the stored page is not what was built.
        if (available_in != 0) return base::Err{std::string("trailing bytes after the stream")};
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        return base::Err{std::string("truncated Brotli stream")};
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return base::Err{std::string("corrupt Brotli stream: ") +
                         BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get()))};
    }
  }
}
#else
// Builds without a Brotli decoder store the pages as they are.
base::Result<std::string, std::string> decode(std::span<const std::uint8_t> stored) {
  return std::string(reinterpret_cast<const char*>(stored.data()), stored.size());
}
#endif

}  // namespace

LocalPages::LocalPages(std::vector<LocalPage> pages) : pages_(std::move(pages)) {}

const LocalPage* LocalPages::find(std::string_view path) const {
  for (const LocalPage& page : pages_) {
    if (page.path == path) return &page;
  }
  return nullptr;
}

base::Result<std::string, std::string> LocalPages::serve(std::string_view path) const {
  const LocalPage* page = find(path);
  if (page == nullptr) return base::Err{"no local page at " + std::string(path)};
  auto content = decode(page->stored);
  if (!content) return base::Err{"local page " + std::string(path) + ": " + content.error()};
  return std::move(content).value();
}

}  // namespace shell
