// The report descriptor parser on descriptors shaped like real devices', on malformed ones, and on
// random and cut-off input.
#include "platform/hidraw/report_descriptor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <vector>

namespace firmlink::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct DescriptorCase {
  const char* name;
  Bytes descriptor;
  std::optional<ReportLayout> layout;  // nullopt: malformed
  HidCaps caps;                        // what the capability query gives for a well-formed one
};

// ctest lists a case by its name, not by a dump of its bytes.
void PrintTo(const DescriptorCase& c, std::ostream* out) {
  *out << c.name;
}

const DescriptorCase kDescriptors[] = {
    {"vendor_device_with_numbered_reports",
     {0x06, 0x00, 0xFF,              // Usage Page (vendor 0xFF00)
      0x09, 0x01,                    // Usage
      0xA1, 0x01,                    // Collection (Application)
      0x15, 0x00, 0x26, 0xFF, 0x00,  //   Logical 0..255
      0x75, 0x08,                    //   Report Size 8
      0x85, 0x03, 0x09, 0x02,        //   Report ID 3
      0x95, 0x3F, 0x81, 0x02,        //   Report Count 63, Input
      0x85, 0x08, 0x09, 0x03,        //   Report ID 8
      0x95, 0x12, 0x81, 0x02,        //   Report Count 18, Input
      0x85, 0x01, 0x09, 0x04,        //   Report ID 1
      0x96, 0xFF, 0x03, 0x91, 0x02,  //   Report Count 1023, Output
      0x85, 0x02, 0x09, 0x05,        //   Report ID 2
      0x96, 0xFF, 0x03, 0x91, 0x02,  //   Report Count 1023, Output
      0xC0},
     ReportLayout{63, 1023, true},
     {64, 1024}},
    {"boot_keyboard",
     {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01,              // Generic Desktop, Keyboard
      0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00,  // modifier keys
      0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02,  //   8 x 1 bit, Input
      0x95, 0x01, 0x75, 0x08, 0x81, 0x01,              //   reserved byte, Input
      0x95, 0x05, 0x75, 0x01, 0x05, 0x08, 0x19, 0x01,  // LEDs
      0x29, 0x05, 0x91, 0x02,                          //   5 x 1 bit, Output
      0x95, 0x01, 0x75, 0x03, 0x91, 0x01,              //   padding 3 bits, Output
      0x95, 0x06, 0x75, 0x08, 0x15, 0x00, 0x25, 0x65,  // key array
      0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00,  //   6 x 8 bits, Input
      0xC0},
     ReportLayout{8, 1, false},
     {9, 2}},
    {"boot_mouse",
     {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00,  // Mouse, Pointer
      0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x15, 0x00, 0x25, 0x01,  // buttons
      0x95, 0x03, 0x75, 0x01, 0x81, 0x02,                          //   3 x 1 bit
      0x95, 0x01, 0x75, 0x05, 0x81, 0x01,                          //   padding 5 bits
      0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x15, 0x81, 0x25, 0x7F,  // X, Y
      0x75, 0x08, 0x95, 0x02, 0x81, 0x06,                          //   2 x 8 bits
      0xC0, 0xC0},
     ReportLayout{3, 0, false},
     {4, 0}},
    {"keyboard_and_consumer_keys_numbered",
     {0x85, 0x01, 0x75, 0x08, 0x95, 0x08, 0x81, 0x02,   // id 1: 8 bytes in
      0x95, 0x01, 0x91, 0x02,                           //       1 byte out
      0x85, 0x02, 0x75, 0x10, 0x95, 0x01, 0x81, 0x00},  // id 2: 2 bytes in
     ReportLayout{8, 1, true},
     {9, 2}},
    {"unnumbered_vendor_reports",
     {0x06, 0xA0, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x40, 0x81, 0x02, 0x95, 0x40,
      0x91, 0x02, 0xC0},
     ReportLayout{64, 64, false},
     {65, 65}},
    {"bits_round_up_to_whole_bytes",
     {0x75, 0x01, 0x95, 0x0B, 0x81, 0x02},  // 11 bits
     ReportLayout{2, 0, false},
     {3, 0}},
    {"four_byte_data_and_features_left_out",
     {0x75, 0x08, 0x97, 0x00, 0x04, 0x00, 0x00, 0x91, 0x02,  // Report Count 1024 in 4 bytes
      0x96, 0x00, 0x01, 0xB1, 0x02},                         // a 256-byte Feature
     ReportLayout{0, 1024, false},
     {0, 1025}},
    {"push_and_pop_restore_size_and_count",
     {0x75, 0x08, 0x95, 0x04,  // 8 bits x 4
      0xA4,                    // Push
      0x75, 0x10, 0x95, 0x10,  // 16 bits x 16
      0x81, 0x02,              // Input: 32 bytes
      0xB4,                    // Pop
      0x91, 0x02},             // Output: 4 bytes
     ReportLayout{32, 4, false},
     {33, 5}},
    {"pop_restores_the_report_id",
     {0x85, 0x01, 0x75, 0x08, 0x95, 0x02,  // id 1, 8 bits x 2
      0xA4, 0x85, 0x02, 0x95, 0x05,        // Push; id 2, x 5
      0x81, 0x02,                          // id 2: 5 bytes
      0xB4, 0x81, 0x02},                   // Pop; id 1: 2 bytes
     ReportLayout{5, 0, true},
     {6, 0}},
    {"long_items_are_skipped",
     {0xFE, 0x03, 0x10, 0x81, 0x02, 0xC0,  // long item whose data looks like main items
      0xFE, 0x00, 0x20,                    // long item without data
      0x75, 0x08, 0x95, 0x02, 0x81, 0x02},
     ReportLayout{2, 0, false},
     {3, 0}},
    {"empty", {}, ReportLayout{0, 0, false}, {0, 0}},

    {"truncated_short_item", {0x75, 0x08, 0x96, 0xFF}, std::nullopt, {}},
    {"truncated_four_byte_item", {0x97, 0x00, 0x04, 0x00}, std::nullopt, {}},
    {"truncated_long_item_header", {0x75, 0x08, 0xFE, 0x02}, std::nullopt, {}},
    {"truncated_long_item_data", {0xFE, 0x05, 0x10, 0xAA, 0xBB}, std::nullopt, {}},
    {"pop_without_push", {0x75, 0x08, 0xB4}, std::nullopt, {}},
    {"push_past_the_stack", {0xA4, 0xA4, 0xA4, 0xA4, 0xA4}, std::nullopt, {}},
    {"report_size_too_large", {0x76, 0x01, 0x01, 0x95, 0x01, 0x81, 0x02}, std::nullopt, {}},
    {"report_count_too_large", {0x75, 0x08, 0x97, 0x00, 0x00, 0x01, 0x00}, std::nullopt, {}},
    {"report_id_zero", {0x85, 0x00}, std::nullopt, {}},
    {"report_id_past_255", {0x86, 0x00, 0x01}, std::nullopt, {}},
    {"report_too_long",  // two fields of 12288 bytes in one report
     {0x75, 0x08, 0x96, 0x00, 0x30, 0x81, 0x02, 0x81, 0x02},
     std::nullopt,
     {}},
    {"end_collection_without_collection", {0xC0}, std::nullopt, {}},
    {"collection_left_open", {0xA1, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02}, std::nullopt, {}},
};

class Descriptor : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(Descriptor, GivesTheLargestReportsOrAnError) {
  const DescriptorCase& c = GetParam();
  const auto layout = ParseReportDescriptor(c.descriptor);
  ASSERT_EQ(layout, c.layout);
  if (layout) {
    const HidCaps caps = CapsOf(*layout);
    EXPECT_EQ(caps.inputReportByteLength, c.caps.inputReportByteLength);
    EXPECT_EQ(caps.outputReportByteLength, c.caps.outputReportByteLength);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Descriptor, ::testing::ValuesIn(kDescriptors),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Random bytes, cut-off real descriptors and real ones with bytes changed: the parser must end
// and give an error or a layout within the kernel's limits. ASan and UBSan watch the rest.
TEST(DescriptorFuzz, EndsWithinLimitsOnAnyInput) {
  std::vector<Bytes> inputs;
  std::mt19937 random(20240611);
  for (int i = 0; i < 4000; ++i) {
    Bytes bytes(random() % 96);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    inputs.push_back(std::move(bytes));
  }
  for (const DescriptorCase& c : kDescriptors) {
    for (std::size_t cut = 0; cut < c.descriptor.size(); ++cut) {
      inputs.emplace_back(c.descriptor.begin(),
                          c.descriptor.begin() + static_cast<std::ptrdiff_t>(cut));
    }
    for (int i = 0; i < 200 && !c.descriptor.empty(); ++i) {
      Bytes changed = c.descriptor;
      changed[random() % changed.size()] = static_cast<std::uint8_t>(random());
      inputs.push_back(std::move(changed));
    }
  }
  for (const Bytes& input : inputs) {
    if (const auto layout = ParseReportDescriptor(input)) {
      EXPECT_LE(layout->inputBytes, kMaxReportDataBytes);
      EXPECT_LE(layout->outputBytes, kMaxReportDataBytes);
    }
  }
}

}  // namespace
}  // namespace firmlink::platform
