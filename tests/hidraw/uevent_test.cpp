// Uevent parsing from recorded kernel and udev messages, and what each means for the HID bus.
#include "platform/hidraw/uevent.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>

namespace firmlink::platform {
namespace {

using namespace std::string_literals;

// A udev message as udev sends it on x86: the "libudev" header (magic in network order, sizes in
// host order, then the filter hashes) and the properties.
std::string UdevMessage(const std::string& properties, std::uint32_t lengthSlack = 0) {
  // Copies the value's bytes as they lie in memory, which gives the host order that the size
  // fields need.
  const auto word = [](std::uint32_t value) {
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
  };
  // 8 bytes of prefix, 4 of magic, three 4-byte words, a 4-byte hash and 12 zero bytes make 40, so
  // the same number serves as the header's size and as the offset at which the properties begin.
  const std::uint32_t headerSize = 40;
  // The s suffix keeps the zero bytes inside the literals; a plain literal would end at the first
  // one. lengthSlack raises only the stated length, so a slack of 1 claims one byte more than the
  // message holds.
  return "libudev\0"s + "\xfe\xed\xca\xfe"s + word(headerSize) + word(headerSize) +
         word(static_cast<std::uint32_t>(properties.size()) + lengthSlack) + "\x9a\x0b\x4f\x2c"s +
         std::string(12, '\0') + properties;
}

const std::string kKernelAdd =
    "add@/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/0003:0483:5750.0007/hidraw/hidraw3\0"
    "ACTION=add\0"
    "DEVPATH=/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/0003:0483:5750.0007/hidraw/"
    "hidraw3\0"
    "SUBSYSTEM=hidraw\0MAJOR=242\0MINOR=3\0DEVNAME=hidraw3\0SEQNUM=4711\0"s;
const std::string kKernelRemove =
    "remove@/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/0003:0483:5750.0007/hidraw/hidraw3\0"
    "ACTION=remove\0"
    "DEVPATH=/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/0003:0483:5750.0007/hidraw/"
    "hidraw3\0"
    "SUBSYSTEM=hidraw\0MAJOR=242\0MINOR=3\0DEVNAME=hidraw3\0SEQNUM=4720\0"s;
// The parent of the hidraw node above: its path stops before /hidraw/hidraw3 and its subsystem is
// hid, so it parses but must not count as an arrival.
const std::string kKernelHidAdd =
    "add@/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/0003:0483:5750.0007\0"
    "ACTION=add\0DEVPATH=/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/0003:0483:5750.0007\0"
    "SUBSYSTEM=hid\0HID_ID=0003:00000483:00005750\0HID_NAME=Norvane\0"
    "MODALIAS=hid:b0003g0001v00000483p00005750\0SEQNUM=4709\0"s;
// The %s is a mark for UdevProperties, not a printf format: the zero bytes between the entries
// would end a format string early.
const std::string kUdevProperties =
    "UDEV_DATABASE_VERSION=1\0ACTION=%s\0"
    "DEVPATH=/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/0003:0483:5750.0007/hidraw/"
    "hidraw3\0"
    "SUBSYSTEM=hidraw\0DEVNAME=/dev/hidraw3\0SEQNUM=4711\0USEC_INITIALIZED=88123456\0"
    "MAJOR=242\0MINOR=3\0TAGS=:uaccess:seat:\0CURRENT_TAGS=:uaccess:seat:\0"s;

std::string UdevProperties(const std::string& action) {
  std::string properties = kUdevProperties;
  // Actions differ in length, so this has to happen before UdevMessage takes the size of the
  // properties for its header.
  properties.replace(properties.find("%s"), 2, action);
  return properties;
}

// parses and change are separate because a well-formed message may still mean nothing for the bus;
// where parses is false, change is not compared.
struct MessageCase {
  const char* name;
  std::string datagram;
  bool parses;
  std::optional<HidChange> change;
};

// ctest lists a case by its name, not by a dump of its bytes.
void PrintTo(const MessageCase& c, std::ostream* out) {
  *out << c.name;
}

// Built from the strings above, which must stay defined before it, as objects in one source file
// are initialized in order of definition.
const MessageCase kMessages[] = {
    {"kernel_add_of_a_hidraw_node", kKernelAdd, true, HidChange::kArrival},
    {"kernel_remove_of_a_hidraw_node", kKernelRemove, true, HidChange::kRemoval},
    {"kernel_add_of_the_hid_device_above_it", kKernelHidAdd, true, std::nullopt},
    {"kernel_bind_of_a_usb_interface",
     "bind@/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0\0ACTION=bind\0"
     "SUBSYSTEM=usb\0DRIVER=usbhid\0SEQNUM=4712\0"s,
     true, std::nullopt},
    {"udev_add", UdevMessage(UdevProperties("add")), true, HidChange::kArrival},
    {"udev_remove", UdevMessage(UdevProperties("remove")), true, HidChange::kRemoval},
    {"udev_change", UdevMessage(UdevProperties("change")), true, std::nullopt},
    {"udev_properties_past_the_end", UdevMessage(UdevProperties("add"), 1), false, std::nullopt},
    {"udev_wrong_magic",
     [] {
       std::string message = UdevMessage(UdevProperties("add"));
       // Byte 8 is the first magic byte, right after the eight-byte prefix, so the message still
       // looks like udev's up to there.
       message[8] = '\x00';
       return message;
     }(),
     false, std::nullopt},
    {"udev_header_cut_short", UdevMessage(UdevProperties("add")).substr(0, 20), false,
     std::nullopt},
    {"kernel_header_without_devpath", "ACTION=add\0SUBSYSTEM=hidraw\0"s, false, std::nullopt},
    {"empty", "", false, std::nullopt},
};

class Message : public ::testing::TestWithParam<MessageCase> {};

TEST_P(Message, ParsesAndMeansTheExpectedChange) {
  const MessageCase& c = GetParam();
  const auto properties = ParseUevent(c.datagram);
  ASSERT_EQ(properties.has_value(), c.parses);
  if (properties) {
    EXPECT_EQ(HidrawChangeOf(*properties), c.change);
  }
}

// GoogleTest takes only letters, digits and underscores in these names, and each must be unique.
INSTANTIATE_TEST_SUITE_P(Recorded, Message, ::testing::ValuesIn(kMessages),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(UeventProperties, SplitsEntriesAndKeepsValuesWhole) {
  const std::string sysfsUevent =
      "DRIVER=hid-generic\nHID_ID=0003:00000483:00005750\nHID_NAME=Norvane=2\n"
      "HID_PHYS=usb-0000:00:14.0-2/input0\nHID_UNIQ=\nnot an entry\n";
  // An entry is split at its first equals sign, so "Norvane=2" stays whole; HID_UNIQ is kept with
  // an empty value, and the line without an equals sign is dropped.
  const UeventProperties expected = {{"DRIVER", "hid-generic"},
                                     {"HID_ID", "0003:00000483:00005750"},
                                     {"HID_NAME", "Norvane=2"},
                                     {"HID_PHYS", "usb-0000:00:14.0-2/input0"},
                                     {"HID_UNIQ", ""}};
  EXPECT_EQ(ParseProperties(sysfsUevent, '\n'), expected);
}

// Parses a copy in a heap block of exactly the datagram's length, so that ASan sees any read
// past its end.
void ParseExactly(std::string_view datagram) {
  // A std::string has a terminator after its last byte, so reading one byte too far there would go
  // unnoticed; this block has none.
  const auto copy = std::make_unique<char[]>(datagram.size());
  std::memcpy(copy.get(), datagram.data(), datagram.size());
  // Whatever parses is also classified, so HidrawChangeOf meets the damaged properties too. The
  // results are not checked, only that both calls return.
  if (const auto properties = ParseUevent({copy.get(), datagram.size()})) {
    HidrawChangeOf(*properties);
  }
}

// Cut-off and changed recordings and random bytes: the parser ends without touching memory
// outside the datagram.
TEST(UeventFuzz, EndsOnAnyInput) {
  // The fixed seed gives the same inputs on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (const MessageCase& c : kMessages) {
    const std::string_view datagram = c.datagram;
    // The bound is inclusive: the cuts run from the empty datagram to the whole recording.
    for (std::size_t cut = 0; cut <= datagram.size(); ++cut) ParseExactly(datagram.substr(0, cut));
    // The empty case has no byte to change, and its size would make the modulo below divide by
    // zero.
    for (int i = 0; i < 200 && !datagram.empty(); ++i) {
      std::string changed = c.datagram;
      changed[random() % changed.size()] = static_cast<char>(random());
      ParseExactly(changed);
    }
  }
  for (int i = 0; i < 2000; ++i) {
    std::string bytes(random() % 64, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    // Random bytes would hardly ever start with this prefix, so every other round adds it to reach
    // the handling of udev messages.
    if (i % 2 == 0) bytes.insert(0, "libudev\0"s);
    ParseExactly(bytes);
  }
}

}  // namespace
}  // namespace firmlink::platform
