// The pinned image: checked once, and its copy unchanged whatever becomes of the file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "station/pinned_image.h"
#include "tests/support/test_image.h"

namespace firmlink::station {
namespace {

using ::testing::HasSubstr;

// Checks that pinning an image yields a private copy with its version, payload length and hash, or
// else a refusal with a reason. PinImage returns a variant, so each test first asserts which of
// the two it holds and then reads it. Image files are written to a temporary folder, and this
// helper reads whole files back to compare them byte for byte.
std::vector<std::uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PinnedImage, KeepsTheBytesItCheckedWhenTheFileIsReplacedOrRemoved) {
  const test::TempFolder folder;
  const std::string path = (folder.Path() / "demo.bin").string();
  test::WriteImage(path, {.version = "02.00.00", .payload = test::RandomBytes(3000, 7)});
  // Read before the file is overwritten, as nothing else keeps the first image's bytes for the
  // comparisons below.
  const std::vector<std::uint8_t> original = Bytes(path);
  const auto pinned = PinImage(path);
  ASSERT_TRUE(std::holds_alternative<PinnedImage>(pinned))
      << std::get<platform::Refusal>(pinned).reason;
  // This points into pinned, which must stay in scope as long as the image is used.
  const PinnedImage* image = &std::get<PinnedImage>(pinned);
  EXPECT_EQ(image->version, "02.00.00");
  EXPECT_EQ(image->payloadLength, 3000U);
  // A SHA-256 digest has 32 bytes, which makes 64 hex digits.
  EXPECT_EQ(image->sha256.size(), 64U);

  // The new file is a well-formed image too, so only the byte comparison can tell whether the copy
  // followed it.
  test::WriteImage(path, {.version = "03.00.00", .payload = {1, 2, 3}});
  EXPECT_EQ(Bytes(image->copy.Path()), original);
  std::filesystem::remove(path);
  EXPECT_EQ(Bytes(image->copy.Path()), original);
}

TEST(PinnedImage, RefusesWhatNoRunWouldSend) {
  const test::TempFolder folder;
  struct Refusal {
    const char* name;
    test::TestImage image;
    const char* why;
  };
  const Refusal refusals[] = {
      {"empty.bin", {.version = "02.00.00", .payload = {}}, "no payload"},
      {"version.bin", {.version = "02-00-00", .payload = {1}}, "version text"},
      {"long.bin",
       {.version = "02.00.00", .payload = std::vector<std::uint8_t>(1'024'001)},
       "longer than"},
  };
  for (const Refusal& refusal : refusals) {
    const std::string path = (folder.Path() / refusal.name).string();
    test::WriteImage(path, refusal.image);
    const auto pinned = PinImage(path);
    ASSERT_TRUE(std::holds_alternative<platform::Refusal>(pinned)) << refusal.name;
    // Only a part of the reason is matched, so the rest of its wording may change freely.
    EXPECT_THAT(std::get<platform::Refusal>(pinned).reason, HasSubstr(refusal.why)) << refusal.name;
  }
  // A file that cannot be opened comes back as a refusal like the others, not as an exception.
  const auto missing = PinImage((folder.Path() / "missing.bin").string());
  ASSERT_TRUE(std::holds_alternative<platform::Refusal>(missing));
  EXPECT_THAT(std::get<platform::Refusal>(missing).reason, HasSubstr("No such file"));
}

}  // namespace
}  // namespace firmlink::station
