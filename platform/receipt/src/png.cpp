/*
 * Turns a picture into PNG bytes in memory, and writes those bytes to a file. Encoding comes
 * first, so a picture that cannot be encoded leaves an existing file untouched. Failures come back
 * as error text.
 */
#include "receipt/png.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace receipt {
namespace {

// The png_image lives on the stack; this releases what libpng allocated behind it, on every return
// path.
struct ImageFree {
  void operator()(png_image* image) const { png_image_free(image); }
};

}  // namespace

base::Result<std::vector<std::uint8_t>, std::string> encode_png(const Bitmap& picture) {
  if (picture.empty()) return base::Err{std::string("an empty picture has no PNG")};
  // libpng's simplified API (no setjmp to reach through our frames): one byte per dot,
  // an index into a two-colour map, which it writes as a 1-bit palette image.
  const int width = picture.width();
  const int height = picture.height();
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(width) *
                                    static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = picture.row(y);
    std::uint8_t* out =
        indices.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (int x = 0; x < width; ++x) out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1U;
  }
  // Indexed by the bit itself: 0 is white, 1 is black.
  const std::uint8_t colour_map[2] = {255, 0};  // white paper, black dots

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_GRAY | PNG_FORMAT_FLAG_COLORMAP;
  image.colormap_entries = 2;
  std::unique_ptr<png_image, ImageFree> owner(&image);

  // With no buffer the first call just reports the size needed; the second writes and sets size to
  // the bytes used, hence the final resize.
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, indices.data(), width, colour_map)) {
    return base::Err{std::string("libpng: ") + image.message};
  }
  std::vector<std::uint8_t> png(size);
  if (!png_image_write_to_memory(&image, png.data(), &size, 0, indices.data(), width, colour_map)) {
    return base::Err{std::string("libpng: ") + image.message};
  }
  png.resize(size);
  return png;
}

base::Result<void, std::string> write_png(const Bitmap& picture,
                                          const std::filesystem::path& path) {
  auto png = encode_png(picture);
  if (!png) return base::Err{std::move(png).error()};
  const auto u8 = path.u8string();
  const std::string name(u8.begin(), u8.end());
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                       &std::fclose);
  if (!file) return base::Err{"cannot write " + name};
  // Buffered bytes may fail to reach the disk until the close, so its result counts too. Releasing
  // the handle first keeps the owner from closing it twice; after a short write the owner still
  // closes it.
  if (std::fwrite(png->data(), 1, png->size(), file.get()) != png->size() ||
      std::fclose(file.release()) != 0) {
    return base::Err{"cannot write " + name};
  }
  return {};
}

}  // namespace receipt
