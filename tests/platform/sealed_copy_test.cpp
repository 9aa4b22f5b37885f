// The sealed copy: its path opens for reading, here and in a child, and nothing can change it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/posix/sealed_copy.h"

namespace firmlink::platform {
namespace {

TEST(SealedCopy, HoldsTheBytesAndRefusesEveryWayToChangeThem) {
  const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5};
  const auto made = SealedCopy::Make(bytes);
  ASSERT_TRUE(std::holds_alternative<SealedCopy>(made)) << std::get<Refusal>(made).reason;
  const SealedCopy* copy = &std::get<SealedCopy>(made);
  std::ifstream in(copy->Path(), std::ios::binary);
  const std::vector<std::uint8_t> read((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
  EXPECT_EQ(read, bytes);
  // whoever opens it for writing through its path still cannot write nor cut it
  const int writer = open(copy->Path().c_str(), O_WRONLY);
  if (writer >= 0) {
    EXPECT_LT(write(writer, "x", 1), 0);
    EXPECT_NE(ftruncate(writer, 0), 0);
    close(writer);
  }
  std::ifstream again(copy->Path(), std::ios::binary);
  EXPECT_EQ(std::vector<std::uint8_t>((std::istreambuf_iterator<char>(again)),
                                      std::istreambuf_iterator<char>()),
            bytes);
}

TEST(SealedCopy, IsOpenInAChildByTheSamePath) {
  const std::vector<std::uint8_t> bytes = {'o', 'k'};
  const auto made = SealedCopy::Make(bytes);
  ASSERT_TRUE(std::holds_alternative<SealedCopy>(made)) << std::get<Refusal>(made).reason;
  const SealedCopy* copy = &std::get<SealedCopy>(made);
  const std::string command = "test \"$(cat " + copy->Path() + ")\" = ok";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
}  // namespace firmlink::platform
