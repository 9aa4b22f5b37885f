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

std::variant<std::vector<std::uint8_t>, platform::Refusal> ReadOnce(const std::string& path) {
  errno = 0;
  const std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    return platform::Refusal{std::strerror(errno != 0 ? errno : EACCES)};
  }
  std::vector<std::uint8_t> bytes(kReadLimit);
  const std::size_t count = std::fread(bytes.data(), 1, bytes.size(), file.get());
  if (std::ferror(file.get()) != 0) {
    return platform::Refusal{std::strerror(errno != 0 ? errno : EIO)};
  }
  bytes.resize(count);
  return bytes;
}

// The checks of an upgrade, made through the opener the children use, on the copy they read.
// The image's version text, or why a run would not send it.
std::variant<std::string, platform::Refusal> CheckedAsARunChecks(const std::string& copyPath) {
  ImageFile file;
  if (file.Open(copyPath) != OpenResult::kOpened) {
    return platform::Refusal{"the private copy does not open as an image"};
  }
  const auto link = std::make_unique<LinkState>();
  if (!file.ReadHeader(*link) || !DecodeImageHeader(*link, true)) {
    return platform::Refusal{"no image: its header holds no version text of the form NN.NN.NN"};
  }
  switch (file.LoadPayload(*link, file.MeasurePayload())) {
    case LoadResult::kLoaded:
      return std::string(link->ImageVersion.data());
    case LoadResult::kEmpty:
      return platform::Refusal{"no image: it holds no payload"};
    case LoadResult::kTooLarge:
      return platform::Refusal{"no image: its payload is longer than " +
                               std::to_string(IMAGE_PAYLOAD_MAX) + " bytes"};
    case LoadResult::kReadError:
      break;
  }
  return platform::Refusal{"the private copy cannot be read"};
}

}  // namespace

std::variant<PinnedImage, platform::Refusal> PinImage(const std::string& path) {
  auto read = ReadOnce(path);
  if (auto* refusal = std::get_if<platform::Refusal>(&read)) return std::move(*refusal);
  const auto& bytes = std::get<std::vector<std::uint8_t>>(read);
  auto made = platform::SealedCopy::Make(bytes);
  if (auto* refusal = std::get_if<platform::Refusal>(&made)) return std::move(*refusal);
  auto& copy = std::get<platform::SealedCopy>(made);
  auto checked = CheckedAsARunChecks(copy.Path());
  if (auto* refusal = std::get_if<platform::Refusal>(&checked)) return std::move(*refusal);
  return PinnedImage{.version = std::get<std::string>(checked),
                     .payloadLength = static_cast<std::uint32_t>(bytes.size() - IMAGE_HEADER_SIZE),
                     .sha256 = sim::Sha256Hex(bytes),
                     .copy = std::move(copy)};
}

}  // namespace firmlink::station
