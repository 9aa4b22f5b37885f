// Fuzz target: an image file as an upgrade reads it. The header is decoded for the device check,
// then the payload is measured, loaded and filled to the end of its last block.
#include "image/image_file.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "fuzz/fuzz_target.h"
#include "tests/support/temp_folder.h"

namespace firmlink::fuzz {
namespace {

void ReadImage(const std::uint8_t* data, std::size_t size) {
  static const test::TempFolder folder;
  static const std::string path = (folder.Path() / "image.bin").string();
  static const auto link = std::make_unique<LinkState>();  // a megabyte of payload: made once
  test::WriteBytes(path, {data, size});

  ImageFile file;
  if (file.Open(path) != OpenResult::kOpened) std::abort();
  file.ReadHeader(*link);
  DecodeImageHeader(*link, true);
  const PayloadSize payload = file.MeasurePayload();
  const LoadResult result = file.LoadPayload(*link, payload);

  // what is sent must be the file's own bytes, whole or not at all
  const bool loadable = size > IMAGE_HEADER_SIZE && size - IMAGE_HEADER_SIZE <= IMAGE_PAYLOAD_MAX;
  if ((result == LoadResult::kLoaded) != loadable) std::abort();
  if (loadable && !std::equal(data + IMAGE_HEADER_SIZE, data + size, link->ImagePayload.begin())) {
    std::abort();
  }
}

}  // namespace
}  // namespace firmlink::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  firmlink::fuzz::ReadImage(data, size);
  return 0;
}
