// Reading and decoding image files; see image_file.h.
#include "image/image_file.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "platform/file_system.h"
#include "platform/run_output_file.h"

namespace firmlink {
namespace {

inline constexpr std::size_t kVersionOffset = 48;
inline constexpr std::size_t kVersionChars = 8;

// The tail reaches, measured from the start of the last block, the next multiple of 256 at or above
// the remainder, plus one word when the length is a multiple of 4. It starts at the first byte
// after the data, never inside it, and stops at the end of the storage.
void FillLastBlockTail(LinkState& link, std::uint32_t payloadLength) {
  const std::uint32_t remainder = payloadLength % IMAGE_BLOCK_SIZE;
  // Unsigned wrap-round is harmless here: 2^32 is a multiple of 256.
  const std::uint32_t words = ((256 - remainder) % 256) / 4 + 1;
  const std::size_t end = std::min<std::size_t>(
      std::size_t{payloadLength / 4 * 4} + std::size_t{words} * 4, kImagePayloadStorageBytes);
  for (std::size_t i = payloadLength; i < end; ++i) {
    link.ImagePayload[i] = static_cast<std::uint8_t>(IMAGE_FILL_WORD >> (8 * (i % 4)));
  }
}

// A file shorter than the header wraps round to a length above the limit. One of 4 GiB or more is
// held at the largest length rather than wrapped to a small one, so it is refused too.
std::uint32_t PayloadLengthOf(long long fileLength) {
  const long long length = fileLength - static_cast<long long>(IMAGE_HEADER_SIZE);
  if (length > std::numeric_limits<std::uint32_t>::max()) {
    return std::numeric_limits<std::uint32_t>::max();
  }
  return static_cast<std::uint32_t>(length);
}

}  // namespace

bool DecodeImageHeader(LinkState& link, bool selection) {
  const auto& h = link.ImageHeader;
  for (std::size_t i = 0; i < 8; ++i) {
    link.CheckData[i] = h[7 - i];
    link.CheckData[8 + i] = h[15 - i];
    link.CheckData[16 + i] = h[32 + i];
  }
  for (std::size_t i = 0; i < kVersionChars; ++i) {
    link.VersionText[i] = static_cast<char>(h[kVersionOffset + i]);
    if (selection) link.ImageVersion[i] = link.VersionText[i];
  }
  link.VersionText[kVersionChars] = '\0';
  if (selection) link.ImageVersion[kVersionChars] = '\0';
  link.SecondRegionOffset = std::uint32_t{h[4]} << 24 | std::uint32_t{h[5]} << 16 |
                            std::uint32_t{h[6]} << 8 | std::uint32_t{h[7]};
  return link.VersionText[2] == '.' && link.VersionText[5] == '.';
}

OpenResult ImageFile::Open(const std::string& path) {
  Close();
  const platform::PathKind kind = platform::KindOf(path);
  if (kind == platform::PathKind::kMissing) return OpenResult::kNotFound;
  // Checked before opening: opening a fifo would block, and a folder opens but cannot be read.
  if (kind != platform::PathKind::kFile) return OpenResult::kCannotOpen;
  file_.reset(std::fopen(path.c_str(), "rb"));
  // what is compared is the file opened, so no other name of the report log can pass for an image
  if (file_ && platform::IsRunOutput(file_.get())) {
    Close();
    return OpenResult::kRunOutput;
  }
  if (file_) {
    // Unbuffered: every read goes to the file as it is now, never to bytes buffered by a seek.
    std::setvbuf(file_.get(), nullptr, _IONBF, 0);
    return OpenResult::kOpened;
  }
  return platform::KindOf(path) == platform::PathKind::kMissing ? OpenResult::kNotFound
                                                                : OpenResult::kCannotOpen;
}

bool ImageFile::ReadHeader(LinkState& link) {
  if (std::fseek(file_.get(), 0, SEEK_SET) == 0 &&
      std::fread(link.ImageHeader.data(), 1, IMAGE_HEADER_SIZE, file_.get()) == IMAGE_HEADER_SIZE) {
    return true;
  }
  link.ImageHeader.fill(0);
  return false;
}

PayloadSize ImageFile::MeasurePayload() {
  // the open file is measured, not its path: the path may name another file by now; and not by a
  // stream position, which is 32 bits on some systems
  const std::optional<std::uint64_t> size = platform::FileSizeOf(file_.get());
  const long long fileLength =
      size ? static_cast<long long>(std::min<std::uint64_t>(
                 *size, static_cast<std::uint64_t>(std::numeric_limits<long long>::max())))
           : -1;
  const std::uint32_t payloadLength = PayloadLengthOf(fileLength);
  return {payloadLength, payloadLength / IMAGE_BLOCK_SIZE, payloadLength % IMAGE_BLOCK_SIZE};
}

LoadResult ImageFile::LoadPayload(LinkState& link, const PayloadSize& size) {
  LoadResult result = LoadResult::kLoaded;
  if (size.payloadLength == 0) {
    result = LoadResult::kEmpty;
  } else if (size.payloadLength > IMAGE_PAYLOAD_MAX) {
    result = LoadResult::kTooLarge;
  } else if (std::fseek(file_.get(), IMAGE_HEADER_SIZE, SEEK_SET) != 0 ||
             std::fread(link.ImagePayload.data(), 1, size.payloadLength, file_.get()) !=
                 size.payloadLength) {
    result = LoadResult::kReadError;
  } else {
    FillLastBlockTail(link, size.payloadLength);
  }
  Close();
  return result;
}

}  // namespace firmlink
