// Choosing an image: the working-folder search at the end of a scan and the Browse button, the
// device's check of the chosen file, and the window that each outcome leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "image/path_display.h"
#include "image/selection_texts.h"
#include "link/link_texts.h"
#include "tests/upgrade/upgrade_fixture.h"

namespace firmlink::test {
namespace {

namespace fs = std::filesystem;
using platform::BeepKind;
using ui::Created;

const std::string kScanPrompt(texts::kUpgradeQuestion);
const std::string kUpgradePrompt(texts::kUpgradePrompt);
const std::string kDowngradePrompt(texts::kDowngradePrompt);
const std::string kInvalidFile(texts::kInvalidFile);

enum class Way : std::uint8_t { kSearch, kBrowse };

void PrintTo(Way way, std::ostream* os) {
  *os << (way == Way::kSearch ? "Search" : "Browse");
}

sim::NorvaneConfig Device(std::string version = "01.00.00") {
  sim::NorvaneConfig config;
  config.version = std::move(version);
  return config;
}

// Writes what a test puts at a path: an image, a folder, a link.
using Maker = std::function<void(const fs::path&)>;

Maker Image(std::string version = "02.00.00") {
  return [version](const fs::path& path) {
    WriteImage(path, {.version = version, .payload = RandomBytes(3000, 7)});
  };
}

class SelectionTest : public UpgradeFixture {
 protected:
  // Makes the file where the way finds it, then runs that way's selection with the device. The
  // search runs in the scan that plugging the device into an open dialog starts, so the focus is
  // where initialisation put it; Browse runs after a search that found nothing.
  void Select(Way way, const sim::NorvaneConfig& config, const Maker& make) {
    if (way == Way::kSearch) {
      selected = fs::current_path() / "image.bin";
      make(selected);
      if (IsSkipped()) return;
      Open();
      Mark();
      device = bus.Attach(config);
      window.Loop().PumpPending();
      return;
    }
    device = bus.Attach(config);
    Open();
    selected = folder.Path() / "picked" / "image.bin";
    fs::create_directories(selected.parent_path());
    make(selected);
    if (IsSkipped()) return;
    window.QueueFileDialogAnswer(selected.string());
    Mark();
    Click(ui::IDC_BROWSE);
  }

  bool FocusedAsDefault(int id) {
    return dialog->Controls().Focus() == &Item(id) && dialog->Controls().DefaultLook() == &Item(id);
  }
  bool FocusUnchanged() {
    return dialog->Controls().Focus() == focusBefore &&
           dialog->Controls().DefaultLook() == lookBefore;
  }
  std::uint32_t Checks() const { return bus.Snapshot(device).Counts().check; }

  fs::path selected;
};

// What the search makes of the working folder's entries.
struct FolderCase {
  const char* name;
  std::vector<std::string> files;
  std::vector<std::string> folders;
  bool selects;  // exactly one entry: it is shown and checked
};

void PrintTo(const FolderCase& c, std::ostream* os) {
  *os << c.name;
}

class FolderSearch : public SelectionTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(FolderSearch, SelectsOnlyTheOneEntryEndingInBin) {
  const FolderCase& c = GetParam();
  for (const std::string& name : c.files) Image()(folder.Path() / name);
  for (const std::string& name : c.folders) fs::create_directory(folder.Path() / name);
  Open();
  Mark();
  device = bus.Attach(Device());
  window.Loop().PumpPending();

  if (c.selects) {
    const std::string path = (fs::current_path() / c.files.front()).string();
    EXPECT_EQ(link->ImagePath, path);
    EXPECT_EQ(Shown(Created::kPathEdit), FormatPathForDisplay(path));
    EXPECT_EQ(MessageText(), kUpgradePrompt);
    EXPECT_TRUE(Item(ui::IDC_UPGRADE).Enabled());
    EXPECT_TRUE(FocusedAsDefault(ui::IDC_UPGRADE));
    EXPECT_EQ(link->ImageSelected, 1);
    EXPECT_EQ(Checks(), 1U);
    return;
  }
  // the scan's prompt stays and the user is sent to Browse
  EXPECT_EQ(MessageText(), kScanPrompt);
  EXPECT_EQ(link->ImagePath, "");
  EXPECT_EQ(Shown(Created::kPathEdit), "");
  EXPECT_EQ(Item(ui::IDC_IMAGE_VERSION).Text(), "");
  EXPECT_FALSE(Item(ui::IDC_UPGRADE).Enabled());
  EXPECT_TRUE(Item(ui::IDC_BROWSE).Enabled());
  EXPECT_TRUE(FocusedAsDefault(ui::IDC_BROWSE));
  EXPECT_EQ(link->ImageSelected, 0);
  EXPECT_EQ(Checks(), 0U);
  EXPECT_EQ(NewBeeps(), std::vector<BeepKind>{});
}

INSTANTIATE_TEST_SUITE_P(
    Selection, FolderSearch,
    ::testing::Values(FolderCase{"NoBinFile", {"notes.txt", "image.bin.old"}, {}, false},
                      FolderCase{"TwoBinFiles", {"a.bin", "b.bin"}, {}, false},
                      FolderCase{"AFolderBesideTheImage", {"image.bin"}, {"old.bin"}, false},
                      FolderCase{"UpperCaseExtension", {"IMAGE.BIN"}, {}, true}),
    [](const auto& p) { return std::string(p.param.name); });

// A chosen entry that is no usable image: either it cannot be opened, or its header is refused
// before the device is asked.
struct EntryCase {
  const char* name;
  Maker make;
  bool opens;
};

void PrintTo(const EntryCase& c, std::ostream* os) {
  *os << c.name;
}

class UnusableEntry : public SelectionTest,
                      public ::testing::WithParamInterface<std::tuple<Way, EntryCase>> {};

TEST_P(UnusableEntry, IsRefusedWithoutAskingTheDevice) {
  const auto& [way, c] = GetParam();
  Select(way, Device(), c.make);
  if (IsSkipped()) return;

  EXPECT_EQ(Checks(), 0U);
  EXPECT_FALSE(Item(ui::IDC_UPGRADE).Enabled());
  EXPECT_TRUE(Item(ui::IDC_BROWSE).Enabled());
  EXPECT_EQ(Item(ui::IDC_IMAGE_VERSION).Text(), "");
  EXPECT_EQ(link->ImageSelected, 1);
  EXPECT_EQ(link->DeviceReady, 1);
  EXPECT_EQ(NewBeeps(), std::vector<BeepKind>{});
  if (c.opens) {
    EXPECT_EQ(MessageText(), kInvalidFile);
    EXPECT_EQ(link->ImagePath, selected.string());
    EXPECT_EQ(Shown(Created::kPathEdit), selected.string());
    // only the search sends the user to Browse; after Browse the focus stays where it was
    EXPECT_TRUE(way == Way::kSearch ? FocusedAsDefault(ui::IDC_BROWSE) : FocusUnchanged());
  } else {
    EXPECT_EQ(MessageText(), kScanPrompt);
    EXPECT_EQ(link->ImagePath, "");
    EXPECT_EQ(Shown(Created::kPathEdit), "");
    EXPECT_TRUE(FocusedAsDefault(ui::IDC_BROWSE));
  }
}

// The first 63 bytes of a good image: a header read that came up short would still find the
// version text in them.
void CutImage(const fs::path& path) {
  Image()(path);
  fs::resize_file(path, 63);
}

// A link to nothing; where the file system has no links (Windows without the right), the row is
// skipped.
void DanglingLink(const fs::path& path) {
  std::error_code error;
  fs::create_symlink("nowhere.bin", path, error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
}

INSTANTIATE_TEST_SUITE_P(
    Selection, UnusableEntry,
    ::testing::Combine(
        ::testing::Values(Way::kSearch, Way::kBrowse),
        ::testing::Values(EntryCase{"AFolder", [](const fs::path& p) { fs::create_directory(p); },
                                    false},
                          EntryCase{"ADanglingLink", DanglingLink, false},
                          EntryCase{"ShorterThanTheHeader", CutImage, true},
                          EntryCase{"VersionWithoutFullStops", Image("02-00-00"), true},
                          EntryCase{"VersionFullStopMisplaced", Image("020.0.00"), true})),
    [](const auto& p) {
      return std::string(std::get<0>(p.param) == Way::kSearch ? "Search" : "Browse") +
             std::get<1>(p.param).name;
    });

// The device's verdict and relation bytes, and the local comparison of the two versions.
struct VerdictCase {
  const char* name;
  std::string deviceVersion;
  std::string imageVersion;
  std::optional<std::uint8_t> verdict;   // nullopt: accepted
  std::optional<std::uint8_t> relation;  // nullopt: the device compares the versions
  std::string message;
  bool upgradeOn;          // enabled and focused with the default look
  std::uint8_t downgrade;  // IsDowngrade; it starts at 1, so 1 also stands for "unchanged"
};

void PrintTo(const VerdictCase& c, std::ostream* os) {
  *os << c.name;
}

class Verdict : public SelectionTest,
                public ::testing::WithParamInterface<std::tuple<Way, VerdictCase>> {};

TEST_P(Verdict, DecidesPromptUpgradeButtonAndDirection) {
  const auto& [way, c] = GetParam();
  sim::NorvaneConfig config = Device(c.deviceVersion);
  config.verdict = c.verdict;
  config.relation = c.relation;
  link->IsDowngrade = 1;
  Select(way, config, Image(c.imageVersion));

  EXPECT_EQ(Checks(), 1U);
  EXPECT_EQ(MessageText(), c.message);
  EXPECT_EQ(Item(ui::IDC_UPGRADE).Enabled(), c.upgradeOn);
  EXPECT_EQ(link->IsDowngrade, c.downgrade);
  if (c.upgradeOn) {
    EXPECT_TRUE(FocusedAsDefault(ui::IDC_UPGRADE));
  } else {
    EXPECT_TRUE(FocusUnchanged());
  }
  EXPECT_EQ(Item(ui::IDC_IMAGE_VERSION).Text(), c.imageVersion);
  EXPECT_EQ(link->ImagePath, selected.string());
  EXPECT_EQ(link->ImageSelected, 1);
  EXPECT_EQ(link->DeviceReady, 1);
  EXPECT_EQ(NewBeeps(), std::vector<BeepKind>{});
}

INSTANTIATE_TEST_SUITE_P(
    Selection, Verdict,
    ::testing::Combine(
        ::testing::Values(Way::kSearch, Way::kBrowse),
        ::testing::Values(
            VerdictCase{"AcceptedNewer", "01.00.00", "02.00.00", {}, {}, kUpgradePrompt, true, 0},
            VerdictCase{"AcceptedOlder", "03.00.00", "02.00.99", {}, {}, kDowngradePrompt, true, 1},
            VerdictCase{"SameVersion", "02.00.00", "02.00.00", {}, {}, kUpgradePrompt, true, 0},
            VerdictCase{
                "OnlyTheMiddlePairOlder", "01.05.00", "01.02.00", {}, {}, kUpgradePrompt, true, 0},
            VerdictCase{"DeviceVersionWithoutFullStop",
                        "01-00-00",
                        "00.00.00",
                        {},
                        {},
                        kUpgradePrompt,
                        true,
                        0},
            VerdictCase{"AcceptedWithoutRelation", "01.00.00", "02.00.00", CHECK_ACCEPTED, 0,
                        kUpgradePrompt, true, 0},
            VerdictCase{"OtherVerdict", "01.00.00", "02.00.00", 5, 0, kUpgradePrompt, true, 0},
            VerdictCase{"RefusedWithoutRelation", "01.00.00", "02.00.00", CHECK_REFUSED, 0,
                        kInvalidFile, false, 1},
            VerdictCase{"RefusedWithOtherByte", "01.00.00", "02.00.00", CHECK_REFUSED, 0x45,
                        kInvalidFile, false, 1},
            VerdictCase{"RefusedButSame", "01.00.00", "02.00.00", CHECK_REFUSED, VERSION_SAME,
                        kUpgradePrompt, true, 0},
            VerdictCase{"RefusedButNewer", "03.00.00", "02.00.00", CHECK_REFUSED, VERSION_NEWER,
                        kDowngradePrompt, true, 1},
            // the prompt follows the local comparison, not the relation the device names
            VerdictCase{"RefusedButOlder", "01.00.00", "02.00.00", CHECK_REFUSED, VERSION_OLDER,
                        kUpgradePrompt, true, 0})),
    [](const auto& p) {
      return std::string(std::get<0>(p.param) == Way::kSearch ? "Search" : "Browse") +
             std::get<1>(p.param).name;
    });

class CheckTimeOut : public SelectionTest, public ::testing::WithParamInterface<Way> {};

TEST_P(CheckTimeOut, ClearsTheFlagsAndBeepsWithTheWaysMessage) {
  const Way way = GetParam();
  sim::NorvaneConfig config = Device();
  config.noCheckAnswer = true;
  ScaleWaits({WaitUse::kCheckAfterSearch, WaitUse::kCheckAfterBrowse});
  std::future<void> checkIn = WhenDevicesHaveReceived(
      [](std::span<const std::uint8_t> r) { return IsCommand(r, CMD_CHECK_IMAGE); }, 1);
  Select(way, config, Image());
  ASSERT_EQ(checkIn.wait_for(kGenerous), std::future_status::ready);

  EXPECT_EQ(Checks(), 1U);
  EXPECT_EQ(MessageText(),
            way == Way::kSearch ? texts::kSearchCheckTimedOut : texts::kBrowseCheckTimedOut);
  EXPECT_EQ(NewBeeps(), std::vector<BeepKind>{BeepKind::kError});
  EXPECT_EQ(link->DeviceReady, 0);
  EXPECT_EQ(link->ImageSelected, 0);
  EXPECT_EQ(link->ImagePath, selected.string());
  EXPECT_EQ(Shown(Created::kPathEdit), selected.string());
  EXPECT_EQ(Item(ui::IDC_IMAGE_VERSION).Text(), "02.00.00");
  // the buttons stay as they were: the scan enabled Upgrade, a search that found nothing did not
  EXPECT_EQ(Item(ui::IDC_UPGRADE).Enabled(), way == Way::kSearch);
  EXPECT_TRUE(FocusUnchanged());
}

INSTANTIATE_TEST_SUITE_P(Selection, CheckTimeOut, ::testing::Values(Way::kSearch, Way::kBrowse),
                         [](const auto& p) {
                           return std::string(p.param == Way::kSearch ? "Search" : "Browse");
                         });

TEST_F(SelectionTest, ACancelledBrowseBeepsAndForgetsOnlyTheVersionAndTheSelection) {
  OpenWithImage(Device(), {.payload = RandomBytes(100, 3)});
  const std::string path = link->ImagePath;
  ASSERT_EQ(MessageText(), kUpgradePrompt);
  ASSERT_EQ(Item(ui::IDC_IMAGE_VERSION).Text(), "02.00.00");
  Mark();
  window.QueueFileDialogAnswer(std::nullopt);
  Click(ui::IDC_BROWSE);

  const platform::PromptEvent& fileDialog = window.Events()[eventsBefore];
  EXPECT_EQ(fileDialog.kind, platform::PromptEvent::Kind::kFileDialog);
  EXPECT_EQ(fileDialog.text, "Norvane files");
  EXPECT_EQ(fileDialog.detail, "Bin Files: (*.bin)|*.bin");
  EXPECT_EQ(NewBeeps(), std::vector<BeepKind>{BeepKind::kError});
  EXPECT_EQ(Item(ui::IDC_IMAGE_VERSION).Text(), "");
  EXPECT_EQ(link->ImageSelected, 0);
  EXPECT_EQ(link->ImagePath, path);
  EXPECT_EQ(Shown(Created::kPathEdit), path);
  EXPECT_EQ(MessageText(), kUpgradePrompt);
  EXPECT_TRUE(Item(ui::IDC_UPGRADE).Enabled());
  EXPECT_TRUE(FocusUnchanged());
  EXPECT_EQ(bus.Snapshot(device).Counts().check, 1U);
}

}  // namespace
}  // namespace firmlink::test
