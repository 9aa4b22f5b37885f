// Measuring and loading the payload of an image file: the limits and the completion of the last
// block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "image/image_file.h"
#include "tests/support/temp_folder.h"

namespace firmlink {
namespace {

constexpr std::uint8_t kOld = 0xAA;   // what ImagePayload held before the load
constexpr std::uint8_t kFill = 0x55;  // every byte of the fill word

// Never the fill byte, so a fill that covers data shows.
std::uint8_t DataByte(std::size_t i) {
  return static_cast<std::uint8_t>(0x80 + i % 0x70);
}

class ImagePayloadTest : public ::testing::Test {
 protected:
  void SetUp() override { link_->ImagePayload.fill(kOld); }

  // A file of fileLength bytes (a zero header, then DataByte data), grown sparsely past 1 MiB.
  std::string WriteImage(std::uintmax_t fileLength) {
    std::vector<std::uint8_t> bytes(std::min<std::uintmax_t>(fileLength, 2'000'000), 0);
    for (std::size_t i = IMAGE_HEADER_SIZE; i < bytes.size(); ++i) {
      bytes[i] = DataByte(i - IMAGE_HEADER_SIZE);
    }
    const std::string path = folder_.Write("image.bin", bytes);
    std::filesystem::resize_file(path, fileLength);
    return path;
  }

  bool PayloadIsData(std::size_t length) const {
    for (std::size_t i = 0; i < length; ++i) {
      if (link_->ImagePayload[i] != DataByte(i)) return false;
    }
    return true;
  }
  bool PayloadIs(std::uint8_t value, std::size_t first, std::size_t end) const {
    return std::all_of(link_->ImagePayload.begin() + static_cast<long>(first),
                       link_->ImagePayload.begin() + static_cast<long>(end),
                       [value](std::uint8_t byte) { return byte == value; });
  }

  std::unique_ptr<LinkState> link_ = std::make_unique<LinkState>();
  test::TempFolder folder_;
};

TEST_F(ImagePayloadTest, MeasuresAndLoadsWithinTheLimits) {
  const struct {
    std::uintmax_t fileLength;
    PayloadSize size;
    LoadResult result;
  } cases[] = {
      {64, {0, 0, 0}, LoadResult::kEmpty},
      {1007 + 64, {1007, 0, 1007}, LoadResult::kLoaded},
      {1008 + 64, {1008, 1, 0}, LoadResult::kLoaded},
      {1'024'064, {1'024'000, 1015, 880}, LoadResult::kLoaded},
      {1'024'065, {1'024'001, 1015, 881}, LoadResult::kTooLarge},
      // Shorter than the header: the length wraps round.
      {10, {4'294'967'242, 4'260'880, 202}, LoadResult::kTooLarge},
      // 4 GiB and more is held at the largest length instead of wrapping to a small one.
      {4'294'967'296 + 64 + 100, {0xFFFFFFFF, 4'260'880, 255}, LoadResult::kTooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileLength);
    link_->ImagePayload.fill(kOld);
    ImageFile file;
    ASSERT_EQ(file.Open(WriteImage(c.fileLength)), OpenResult::kOpened);
    const PayloadSize size = file.MeasurePayload();
    EXPECT_EQ(size.payloadLength, c.size.payloadLength);
    EXPECT_EQ(size.blockCount, c.size.blockCount);
    EXPECT_EQ(size.remainder, c.size.remainder);

    EXPECT_EQ(file.LoadPayload(*link_, size), c.result);
    EXPECT_FALSE(file.IsOpen());
    if (c.result == LoadResult::kLoaded) {
      EXPECT_TRUE(PayloadIsData(size.payloadLength));
    } else {
      EXPECT_TRUE(PayloadIs(kOld, 0, kImagePayloadStorageBytes));
    }
  }
}

// The fill starts right after the data and reaches, from the start of the last block, the next
// multiple of 256 at or above the remainder, one word further when the length is a multiple of 4.
TEST_F(ImagePayloadTest, FillCompletesTheLastBlockWithoutTouchingData) {
  const struct {
    std::uint32_t payloadLength;
    std::size_t fillEnd;
  } cases[] = {
      {2016 + 0, 2016 + 4},
      {2016 + 1, 2016 + 256},
      {2016 + 2, 2016 + 256},
      {2016 + 3, 2016 + 256},
      {2016 + 4, 2016 + 260},
      {2016 + 880, 2016 + 1028},
      {2016 + 1007, 2016 + 1024},
      {1'024'000, kImagePayloadStorageBytes},  // cut at the end of the storage
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payloadLength);
    link_->ImagePayload.fill(kOld);
    ImageFile file;
    ASSERT_EQ(file.Open(WriteImage(std::uintmax_t{c.payloadLength} + IMAGE_HEADER_SIZE)),
              OpenResult::kOpened);
    ASSERT_EQ(file.LoadPayload(*link_, file.MeasurePayload()), LoadResult::kLoaded);
    EXPECT_TRUE(PayloadIsData(c.payloadLength));
    EXPECT_TRUE(PayloadIs(kFill, c.payloadLength, c.fillEnd));
    EXPECT_TRUE(PayloadIs(kOld, c.fillEnd, kImagePayloadStorageBytes));
  }
}

TEST_F(ImagePayloadTest, FileThatShrankAfterMeasuringIsAReadError) {
  const std::string path = WriteImage(IMAGE_HEADER_SIZE + 2000);
  ImageFile file;
  ASSERT_EQ(file.Open(path), OpenResult::kOpened);
  const PayloadSize size = file.MeasurePayload();
  std::filesystem::resize_file(path, IMAGE_HEADER_SIZE + 500);
  EXPECT_EQ(file.LoadPayload(*link_, size), LoadResult::kReadError);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(PayloadIs(kOld, 500, kImagePayloadStorageBytes));  // no fill
}

}  // namespace
}  // namespace firmlink
