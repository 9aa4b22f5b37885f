// The uhid events of one simulated Norvane: creation, output reports and their replies, report
// requests, removal.
#include "sim/uhid/uhid_norvane.h"

#include <linux/input.h>
#include <linux/uhid.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <system_error>
#include <thread>

#include "sim/uhid/norvane_descriptor.h"

namespace firmlink::sim {
namespace {

void Send(int fd, const uhid_event& event) {
  // uhid takes one event per write and reads only as much of it as its type needs
  const ssize_t written = ::write(fd, &event, sizeof event);
  if (written != static_cast<ssize_t>(sizeof event)) {
    throw std::system_error(written < 0 ? errno : EIO, std::system_category(), "uhid write");
  }
}

// The event is packed, so its fields are passed by address and size, not bound by reference.
void CopyText(std::uint8_t* field, std::size_t size, std::string_view text) {
  // the last byte stays 0: the kernel reads the fields as terminated strings
  std::copy_n(text.begin(), std::min(text.size(), size - 1), field);
}

uhid_event Creation(const NorvaneConfig& config) {
  uhid_event event{};
  event.type = UHID_CREATE2;
  uhid_create2_req& create = event.u.create2;
  CopyText(create.name, sizeof create.name, kUhidName);
  CopyText(create.phys, sizeof create.phys, kUhidPhys);
  CopyText(create.uniq, sizeof create.uniq, config.serial);
  const std::span<const std::uint8_t> descriptor = NorvaneReportDescriptor();
  create.rd_size = static_cast<std::uint16_t>(descriptor.size());
  std::ranges::copy(descriptor, create.rd_data);
  create.bus = BUS_USB;
  create.vendor = kNorvaneVendorId;
  create.product = config.productId;
  create.version = kUhidRelease;
  return event;
}

}  // namespace

UhidNorvane::UhidNorvane(int fd, const SimDeviceSpec& spec)
    : fd_(fd), latency_(spec.latency), device_(spec.config) {
  Send(fd_, Creation(spec.config));
}

UhidNorvane::~UhidNorvane() {
  uhid_event event{};
  event.type = UHID_DESTROY;
  // closing /dev/uhid removes the device too, so a failed write leaves nothing behind for long
  try {
    Send(fd_, event);
  } catch (const std::system_error&) {
  }
}

void UhidNorvane::HandleEvent() {
  uhid_event event{};
  const ssize_t got = ::read(fd_, &event, sizeof event);
  if (got < static_cast<ssize_t>(sizeof event.type)) {
    throw std::system_error(got < 0 ? errno : EIO, std::system_category(), "uhid read");
  }
  uhid_event answer{};
  switch (event.type) {
    case UHID_OUTPUT: {
      const std::span<const std::uint8_t> report(
          event.u.output.data, std::min<std::size_t>(event.u.output.size, UHID_DATA_MAX));
      const auto reply = device_.HandleOutputReport(report);
      if (!reply) return;
      std::this_thread::sleep_for(WireTime(latency_, report.size()) +
                                  WireTime(latency_, reply->size()));
      answer.type = UHID_INPUT2;
      answer.u.input2.size = static_cast<std::uint16_t>(reply->size());
      std::ranges::copy(*reply, answer.u.input2.data);
      break;
    }
    case UHID_GET_REPORT:
      answer.type = UHID_GET_REPORT_REPLY;
      answer.u.get_report_reply.id = event.u.get_report.id;
      answer.u.get_report_reply.err = EIO;
      break;
    case UHID_SET_REPORT:
      answer.type = UHID_SET_REPORT_REPLY;
      answer.u.set_report_reply.id = event.u.set_report.id;
      answer.u.set_report_reply.err = EIO;
      break;
    default:
      return;
  }
  Send(fd_, answer);
}

}  // namespace firmlink::sim
