// Opening image files, reading their header and decoding it for the device check.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "image/image_file.h"
#include "tests/support/temp_folder.h"

namespace firmlink {
namespace {

using Header = std::array<std::uint8_t, IMAGE_HEADER_SIZE>;

Header HeaderWithVersion(const std::array<char, 8>& version) {
  Header header{};
  // The version text lies in header bytes 48 to 55; the rest of the header stays zero.
  std::copy(version.begin(), version.end(), header.begin() + 48);
  return header;
}

class ImageHeaderTest : public ::testing::Test {
 protected:
  std::unique_ptr<LinkState> link_ = std::make_unique<LinkState>();
  test::TempFolder folder_;
};

TEST_F(ImageHeaderTest, CheckDataReversesFieldsAAndBAndKeepsC) {
  // Each byte holds its position plus one, so the expected values show where each came from: A is
  // bytes 0 to 7 reversed, B is bytes 8 to 15 reversed, and C is bytes 32 to 39 in order.
  for (std::size_t k = 0; k < IMAGE_HEADER_SIZE; ++k) {
    link_->ImageHeader[k] = static_cast<std::uint8_t>(k + 1);
  }
  // The result is left unchecked: byte 50 holds 51 here, not a full stop (46), so the version text
  // is not acceptable, and CheckData must be filled all the same.
  DecodeImageHeader(*link_, true);
  const std::array<std::uint8_t, kCheckDataBytes> expected = {
      8,  7,  6,  5,  4,  3,  2,  1,    // CheckFieldA
      16, 15, 14, 13, 12, 11, 10, 9,    // CheckFieldB
      33, 34, 35, 36, 37, 38, 39, 40};  // CheckFieldC
  EXPECT_EQ(link_->CheckData, expected);
}

TEST_F(ImageHeaderTest, SecondRegionOffsetIsBigEndian) {
  const struct {
    std::array<std::uint8_t, 4> bytes;
    std::uint32_t offset;
  } cases[] = {
      {{0x00, 0x00, 0x10, 0x00}, 4096},
      {{0x00, 0x00, 0x10, 0x02}, 4098},
      {{0x12, 0x34, 0x56, 0x78}, 0x12345678},
      {{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF},
  };
  for (const auto& c : cases) {
    // The offset is in header bytes 4 to 7, most significant first: 00 00 10 02 gives 0x1002,
    // which is 4098.
    std::copy(c.bytes.begin(), c.bytes.end(), link_->ImageHeader.begin() + 4);
    DecodeImageHeader(*link_, false);
    EXPECT_EQ(link_->SecondRegionOffset, c.offset) << std::hex << c.offset;
  }
}

// Only positions 2 and 5 of the text are judged. Letters, spaces, zeros or further full stops
// elsewhere do not matter, while a full stop moved by one place is refused.
TEST_F(ImageHeaderTest, VersionTextIsAcceptableWithFullStopsAtTwoAndFive) {
  const struct {
    std::array<char, 8> text;
    bool acceptable;
  } cases[] = {
      {{'0', '1', '.', '0', '2', '.', '0', '3'}, true},
      {{'a', 'b', '.', 'c', 'd', '.', 'e', 'f'}, true},
      {{' ', ' ', '.', ' ', ' ', '.', ' ', ' '}, true},
      {{'\0', '\0', '.', '\0', '\0', '.', '\0', '\0'}, true},
      {{'.', '.', '.', '.', '.', '.', '.', '.'}, true},
      {{'0', '1', '-', '0', '2', '-', '0', '3'}, false},
      {{'0', '.', '1', '0', '2', '.', '0', '3'}, false},
      {{'0', '1', '.', '0', '2', '0', '.', '3'}, false},
      {{'0', '1', '0', '.', '2', '.', '0', '3'}, false},
      {{'\0', '\0', '\0', '\0', '\0', '\0', '\0', '\0'}, false},
  };
  for (const auto& c : cases) {
    link_->ImageHeader = HeaderWithVersion(c.text);
    // With the old text overwritten, the checks below show that decoding writes all eight
    // characters and the terminator, for a refused text as well.
    link_->VersionText.fill('x');
    const std::string shown(c.text.begin(), c.text.end());
    EXPECT_EQ(DecodeImageHeader(*link_, false), c.acceptable) << shown;
    EXPECT_TRUE(std::equal(c.text.begin(), c.text.end(), link_->VersionText.begin())) << shown;
    EXPECT_EQ(link_->VersionText[8], '\0') << shown;
  }
}

TEST_F(ImageHeaderTest, OnlyASelectionTakesTheImageVersion) {
  const std::array<char, 8> text = {'0', '2', '.', '0', '0', '.', '1', '7'};
  // The y and z after the terminator show how far a selection writes: nine bytes, the text and its
  // zero, with the last two left alone.
  const std::array<char, 11> before = {'0', '1', '.', '0', '0', '.', '0', '9', '\0', 'y', 'z'};
  const struct {
    bool selection;
    std::array<char, 11> after;
  } cases[] = {
      {false, before},
      {true, {'0', '2', '.', '0', '0', '.', '1', '7', '\0', 'y', 'z'}},
  };
  for (const auto& c : cases) {
    link_->ImageHeader = HeaderWithVersion(text);
    // Restored for each case, so that neither case sees what the other left.
    link_->ImageVersion = before;
    EXPECT_TRUE(DecodeImageHeader(*link_, c.selection));
    EXPECT_EQ(link_->ImageVersion, c.after) << "selection " << c.selection;
  }
}

TEST_F(ImageHeaderTest, OpenTellsAMissingPathFromOneThatCannotBeOpened) {
  const std::vector<std::uint8_t> bytes(IMAGE_HEADER_SIZE + 1, 0);
  // A folder exists at its path but cannot be opened as a file, which sets kCannotOpen apart from
  // kNotFound; a missing parent folder counts as not found.
  std::filesystem::create_directory(folder_.Path() / "folder.bin");
  const struct {
    std::string path;
    OpenResult result;
  } cases[] = {
      {folder_.Write("image.bin", bytes), OpenResult::kOpened},
      {(folder_.Path() / "missing.bin").string(), OpenResult::kNotFound},
      {(folder_.Path() / "missing" / "image.bin").string(), OpenResult::kNotFound},
      {(folder_.Path() / "folder.bin").string(), OpenResult::kCannotOpen},
  };
  for (const auto& c : cases) {
    ImageFile file;
    EXPECT_EQ(file.Open(c.path), c.result) << c.path;
    EXPECT_EQ(file.IsOpen(), c.result == OpenResult::kOpened) << c.path;
  }
}

// A file shorter than the header is judged on none of its own bytes nor on the header read
// before it, even when its bytes put full stops where the version text has them.
TEST_F(ImageHeaderTest, FileShorterThanTheHeaderIsUnacceptable) {
  const Header good = HeaderWithVersion({'0', '1', '.', '0', '2', '.', '0', '3'});
  std::vector<std::uint8_t> goodFile(good.begin(), good.end());
  goodFile.resize(IMAGE_HEADER_SIZE + 100, 0xEE);
  ImageFile file;
  // A good header is read and accepted first, so that link_ holds one that would pass again if a
  // short read left it in place.
  ASSERT_EQ(file.Open(folder_.Write("good.bin", goodFile)), OpenResult::kOpened);
  ASSERT_TRUE(file.ReadHeader(*link_));
  ASSERT_EQ(link_->ImageHeader, good);
  ASSERT_TRUE(DecodeImageHeader(*link_, true));

  // 54 bytes just take in the second full stop, at byte 53, and 63 is one byte short of a full
  // header; 0 and 10 end before the version text.
  for (const long length : {0L, 10L, 54L, 63L}) {
    const std::vector<std::uint8_t> bytes(good.begin(), good.begin() + length);
    ASSERT_EQ(file.Open(folder_.Write("short.bin", bytes)), OpenResult::kOpened);
    EXPECT_FALSE(file.ReadHeader(*link_)) << length;
    // The failed read must leave a zeroed header, not the good one or a partial copy. Zeros hold
    // no full stops, so the decode below refuses it.
    EXPECT_EQ(link_->ImageHeader, Header{}) << length;
    EXPECT_FALSE(DecodeImageHeader(*link_, true)) << length;
  }
}

}  // namespace
}  // namespace firmlink
