// The firmware image file: a 64-byte header followed by the payload the device stores. Reading the
// header, decoding it for the device check, and loading the payload for an upgrade.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "link/link_state.h"
#include "link/protocol.h"

namespace firmlink {

inline constexpr std::size_t IMAGE_HEADER_SIZE = 64;
inline constexpr std::uint32_t IMAGE_BLOCK_SIZE = 1008;  // payload bytes of one data report
inline constexpr std::uint32_t IMAGE_PAYLOAD_MAX = 1'024'000;
inline constexpr std::uint32_t IMAGE_FILL_WORD = 0x55555555;  // completes the last block

static_assert(IMAGE_HEADER_SIZE == kImageHeaderBytes);
static_assert(IMAGE_BLOCK_SIZE == kBlockWords * 4);
// The storage reaches to the end of the last block of the longest payload.
static_assert(kImagePayloadStorageBytes ==
              (IMAGE_PAYLOAD_MAX / IMAGE_BLOCK_SIZE + 1) * IMAGE_BLOCK_SIZE);

// Fills the check data, VersionText and SecondRegionOffset from ImageHeader, and ImageVersion too
// when selection is true. Returns whether the version text is acceptable: full stops at 2 and 5.
bool DecodeImageHeader(LinkState& link, bool selection);

enum class OpenResult {
  kOpened,
  kNotFound,
  kCannotOpen,
  kRunOutput,  // the file is one the run writes (its report log), by whatever name it was chosen
};

struct PayloadSize {
  std::uint32_t payloadLength;  // file length - 64; larger than IMAGE_PAYLOAD_MAX for a short file
  std::uint32_t blockCount;     // whole blocks
  std::uint32_t remainder;      // data bytes of the last block
};

enum class LoadResult { kLoaded, kEmpty, kTooLarge, kReadError };

// An image file opened for reading as raw bytes; closed when it goes out of scope.
class ImageFile {
 public:
  // Opens path, closing any file held before. A path that exists but is not a regular file
  // (a folder, say) cannot be opened; a file the run writes is refused once open, and not held.
  OpenResult Open(const std::string& path);
  bool IsOpen() const { return file_ != nullptr; }
  void Close() { file_.reset(); }

  // Reads the header from offset 0 into ImageHeader. A file shorter than the header leaves
  // ImageHeader all zero and returns false: its header is unacceptable (decoding it would say so
  // too), and no byte of an earlier header is ever judged in its place.
  bool ReadHeader(LinkState& link);

  // Measures the open file. Leaves the file open.
  PayloadSize MeasurePayload();

  // Loads size.payloadLength bytes from offset 64 into ImagePayload in one read and completes the
  // last block with IMAGE_FILL_WORD. Closes the file whatever the result. An empty or too large
  // payload leaves ImagePayload untouched; kReadError (the file shrank since it was measured)
  // leaves it partly overwritten and without the fill, so it must not be sent.
  LoadResult LoadPayload(LinkState& link, const PayloadSize& size);

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
};

}  // namespace firmlink
