#include "upgrade/block_transfer.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "image/image_file.h"
#include "link/reports.h"
#include "link/transport.h"
#include "link/wait.h"
#include "upgrade/upgrade_texts.h"

namespace firmlink {
namespace {

using Block = std::span<const std::uint8_t, kBlockBytes>;

// The block of ImagePayload that begins at offset. A second-region block may reach past the
// storage, since its offset comes from the file and its count from the device: that part is
// never read and goes out as fill.
Block BlockAt(const LinkState& link, std::size_t offset,
              std::array<std::uint8_t, kBlockBytes>& scratch) {
  const std::size_t storage = link.ImagePayload.size();
  if (offset + kBlockBytes <= storage) return Block(link.ImagePayload.data() + offset, kBlockBytes);
  for (std::size_t i = 0; i < kBlockBytes; ++i) {
    scratch[i] = offset + i < storage ? link.ImagePayload[offset + i]
                                      : static_cast<std::uint8_t>(IMAGE_FILL_WORD >> (8 * (i % 4)));
  }
  return Block(scratch);
}

// The bar has BlockCount + 1 steps against a divisor of BlockCount: the figure is held at 100 and
// a payload of less than one block divides by one.
std::uint32_t Percent(int position, std::uint32_t blockCount) {
  const auto figure =
      static_cast<std::uint64_t>(std::max(position, 0)) * 100 / std::max(blockCount, 1U);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(figure, 100));
}

void ShowFailure(DialogPort& dialog, std::string_view message) {
  dialog.MessageEdit.SetText(std::string(message));
  dialog.window.Beep(platform::BeepKind::kError);
}

}  // namespace

bool SendBlocks(DialogPort& dialog, std::uint32_t payloadLength) {
  LinkState& link = dialog.link;
  dialog.MessageEdit.SetText(
      std::string(link.IsDowngrade == 1 ? texts::kDowngrading : texts::kUpgrading));

  PresetForFirstDataReport(link.InputReport);
  bool firstPass = true;
  std::size_t firstRegionIndex = 0;
  std::size_t secondRegionIndex = 0;
  const std::size_t secondRegionWordOffset = link.SecondRegionOffset / 4;
  std::uint8_t sequence = 0;
  std::array<std::uint8_t, kBlockBytes> scratch{};
  const std::span<std::uint32_t, kDataReportWords> packet(link.DataPacket);

  // a report counts once the device asks for the next one: a repeat uses up no pass, so every
  // block has reached the device before success is reported
  std::uint32_t accepted = 0;
  std::uint32_t repeatsInARow = 0;
  while (accepted < link.BlockCount + 1) {
    PumpMessages(dialog.window.Loop());
    // a window closed in that pump has told the device to leave: no data report may follow
    if (link.Closing == 1) return true;

    // the status of the device's last answer chooses this report's block
    const std::uint8_t status = link.InputReport.Get(1);
    const bool repeat = !firstPass && status != ACK_READY && status != ACK_SECOND_REGION;
    if (firstPass || status == ACK_READY) {
      firstPass = false;
      BuildDataPacket(packet, REGION_FIRST, payloadLength,
                      BlockAt(link, firstRegionIndex * kBlockBytes, scratch));
      ++firstRegionIndex;
    } else if (status == ACK_SECOND_REGION) {
      BuildDataPacket(
          packet, REGION_SECOND, payloadLength,
          BlockAt(link, secondRegionWordOffset * 4 + secondRegionIndex * kBlockBytes, scratch));
      ++secondRegionIndex;
    }
    // a repeat goes out byte for byte as before; it moves the bar no further
    bool stepPending = !repeat;
    PresetForDataReport(link.InputReport);
    SealDataPacket(packet);
    CopyDataPacket(packet, link.OutputReport);
    dialog.UpdateData(false);
    StageOutputReport(link);

    const auto abandoned = [&link] {
      return link.CancelRequested == 1 || link.DeviceReady == 0 || link.Closing == 1;
    };
    WaitHooks hooks;
    hooks.abortTest = abandoned;
    hooks.perSpin = [&] {
      if (!stepPending) return;
      stepPending = false;
      dialog.ProgressBar.StepIt();
      link.ProgressPercent = Percent(dialog.ProgressBar.Progress().pos, link.BlockCount);
      dialog.PercentEdit.SetText(std::to_string(link.ProgressPercent) + " %");
    };
    const WaitOutcome outcome = WaitForInputByte(link, WaitUse::kBlockAck, sequence, hooks).outcome;
    // an answer that is in at the first test does not carry a cancelled or closed transfer on
    const bool failed = outcome != WaitOutcome::kMatched || abandoned();
    if (outcome == WaitOutcome::kTimedOut) ShowFailure(dialog, texts::kCommunicationError);
    if (link.InputReport.Get(1) == ACK_FAILED) {
      ShowFailure(dialog, texts::kUploadFailed);
      return true;
    }
    sequence = NextSequence(sequence);
    if (failed) return true;

    const std::uint8_t request = link.InputReport.Get(1);
    if (request == ACK_READY || request == ACK_SECOND_REGION) {
      ++accepted;
      repeatsInARow = 0;
    } else if (++repeatsInARow > kMaxConsecutiveRepeats) {
      ShowFailure(dialog, texts::kCommunicationError);
      return true;
    }
  }
  return false;
}

}  // namespace firmlink
