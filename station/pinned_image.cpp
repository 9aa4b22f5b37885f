// Pinning the image: one read of the file, then every check runs on the copy the children read.
#include "station/pinned_image.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "image/image_file.h"
#include "link/link_state.h"
#include "sim/sha256.h"

namespace firmlink::station {
namespace {

struct Closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// One byte past the longest image, so that a longer file is seen as one.
constexpr std::size_t kReadLimit = IMAGE_HEADER_SIZE + IMAGE_PAYLOAD_MAX + 1;

std::optional<std::vector<std::uint8_t>> ReadOnce(const std::string& path, std::string* why) {
  errno = 0;
  const std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    *why = std::strerror(errno != 0 ? errno : EACCES);
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(kReadLimit);
  const std::size_t count = std::fread(bytes.data(), 1, bytes.size(), file.get());
  if (std::ferror(file.get()) != 0) {
    *why = std::strerror(errno != 0 ? errno : EIO);
    return std::nullopt;
  }
  bytes.resize(count);
  return bytes;
}

// The checks of an upgrade, made through the opener the children use, on the copy they read.
bool CheckedAsARunChecks(const std::string& copyPath, std::string* version, std::string* why) {
  ImageFile file;
  if (file.Open(copyPath) != OpenResult::kOpened) {
    *why = "the private copy does not open as an image";
    return false;
  }
  const auto link = std::make_unique<LinkState>();
  if (!file.ReadHeader(*link) || !DecodeImageHeader(*link, true)) {
    *why = "no image: its header holds no version text of the form NN.NN.NN";
    return false;
  }
  *version = link->ImageVersion.data();
  switch (file.LoadPayload(*link, file.MeasurePayload())) {
    case LoadResult::kLoaded:
      return true;
    case LoadResult::kEmpty:
      *why = "no image: it holds no payload";
      return false;
    case LoadResult::kTooLarge:
      *why = "no image: its payload is longer than " + std::to_string(IMAGE_PAYLOAD_MAX) + " bytes";
      return false;
    case LoadResult::kReadError:
      break;
  }
  *why = "the private copy cannot be read";
  return false;
}

}  // namespace

std::optional<PinnedImage> PinImage(const std::string& path, std::string* why) {
  const auto bytes = ReadOnce(path, why);
  if (!bytes) return std::nullopt;
  auto copy = platform::SealedCopy::Make(*bytes, why);
  if (!copy) return std::nullopt;
  std::string version;
  if (!CheckedAsARunChecks(copy->Path(), &version, why)) return std::nullopt;
  return PinnedImage{.version = version,
                     .payloadLength = static_cast<std::uint32_t>(bytes->size() - IMAGE_HEADER_SIZE),
                     .sha256 = sim::Sha256Hex(*bytes),
                     .copy = std::move(*copy)};
}

}  // namespace firmlink::station
