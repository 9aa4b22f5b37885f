// The dialog itself: its initial state, its close handling, Enter, and the routes that do nothing.
#include <gtest/gtest.h>

#include "link/link_texts.h"
#include "platform/message.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/control_table.h"
#include "ui/ui_texts.h"

namespace firmlink::test {
namespace {

using platform::Message;
using platform::MessageKind;
using platform::PromptEvent;
using ui::Created;

TEST_F(DialogFixture, StartsWithNoDeviceAllDisabled) {
  Open();
  // Nothing was attached to the bus, so the first scan, which Open runs, finds no device.
  EXPECT_EQ(MessageText(), texts::kDeviceNotConnected);
  EXPECT_EQ(Item(ui::IDC_DEVICE_STATUS).Text(), texts::kNotConnected);
  EXPECT_EQ(Created(Created::kLastStatusEdit).Text(), texts::kNoLastStatus);
  for (int id : {ui::IDC_BROWSE, ui::IDC_UPGRADE, ui::IDC_CANCEL_UPGRADE}) {
    EXPECT_FALSE(Item(id).Enabled()) << id;
  }
  EXPECT_FALSE(Created(Created::kPathEdit).Enabled());
  EXPECT_EQ(dialog->Controls().Focus(), &Item(ui::IDC_DEVICE_STATUS));
  EXPECT_EQ(window.BigIcon(), ui::kIconResource);
}

TEST_F(DialogFixture, CreatedControlsAreDistinctObjectsAfterTheTemplate) {
  Open();
  const auto& controls = dialog->Controls().Controls();
  // Stops the test if a control is missing, before single controls are looked up.
  ASSERT_EQ(controls.size(), ui::kTemplateControls.size() + ui::kCreatedControls.size());
  EXPECT_NE(&Created(Created::kPercentEdit), &Created(Created::kMessageEdit));
  EXPECT_NE(&Created(Created::kMessageEdit), &Created(Created::kLastStatusEdit));
  // Three created edits are told apart by their Created value; the id they share cannot do that.
  EXPECT_EQ(Created(Created::kPercentEdit).Id(), ui::IDC_SHARED_EDIT);
  EXPECT_EQ(Created(Created::kLastStatusEdit).Id(), ui::IDC_SHARED_EDIT);
  // looking up the shared id finds only the first of them, as the platform's lookup would
  EXPECT_EQ(dialog->Controls().Item(ui::IDC_SHARED_EDIT), &Created(Created::kPercentEdit));
}

struct CloseCase {
  const char* name;
  Message message;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const CloseCase& c, std::ostream* os) {
  *os << c.name;
}

class Close : public DialogFixture, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(Close, SendsTheLeaveReportAndEndsAfterThePause) {
  // Attached before Open, so that the first scan finds the device.
  const std::size_t device = bus.Attach({});
  Open();
  // The hook must be in place before the message is sent, or the leave report could pass unseen.
  auto leave = WhenDeviceReceives(CMD_LEAVE);
  Send(GetParam().message);

  // The link threads deliver the report, so the test waits for it before it reads the device's
  // counts.
  ASSERT_EQ(leave.wait_for(kGenerous), std::future_status::ready);
  EXPECT_TRUE(dialog->Ended());
  EXPECT_EQ(link->Closing, 1);
  // The headless window system records the pause as an event; it must be the last one, with the
  // value 1000.
  const PromptEvent& pause = window.Events().back();
  EXPECT_EQ(pause.kind, PromptEvent::Kind::kSleep);
  EXPECT_EQ(pause.value, 1000);
  EXPECT_EQ(bus.Snapshot(device).Counts().leave, 1U);
}

INSTANTIATE_TEST_SUITE_P(Dialog, Close,
                         ::testing::Values(CloseCase{"Esc", Message::Command(platform::IDCANCEL)},
                                           CloseCase{"CloseBox", Message{MessageKind::kClose}},
                                           CloseCase{"SystemMenu",
                                                     Message{MessageKind::kSysCommand, 0,
                                                             platform::SC_CLOSE, 0}}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(DialogFixture, ClosingWithNoDeviceLeavesTheReportStaged) {
  Open();
  Send(Message::Command(platform::IDCANCEL));
  EXPECT_TRUE(dialog->Ended());
  // No device takes the report, so it stays pending, with the command in byte 1 as in any command
  // report.
  EXPECT_EQ(link->SendPending.load(), 1U);
  EXPECT_EQ(link->OutputReport.Get(1), CMD_LEAVE);
}

TEST_F(DialogFixture, EnterRunsTheUpgradeWithTheTypedPathAndNeverCloses) {
  bus.Attach({});
  Open();
  // The line break inside the typed path must be dropped, which joins the two parts into
  // "/no/such/folder/image.bin".
  Created(Created::kPathEdit).SetText("/no/such/folder/\r\nimage.bin");
  Send(Message::Command(platform::IDOK));
  EXPECT_FALSE(dialog->Ended());
  EXPECT_EQ(link->ImagePath, "/no/such/folder/image.bin");
  // The message shows that Enter reached the upgrade, which stops because the file does not exist.
  EXPECT_EQ(MessageText(), "File not found.");
}

TEST_F(DialogFixture, RoutesThatDoNothing) {
  bus.Attach({});
  Open();
  // Taken after Open, so that what the scan itself recorded or displayed is not held against the
  // messages below.
  const std::size_t events = window.Events().size();
  const std::string message = MessageText();
  for (const Message& m :
       {Message::Command(ui::IDC_DEVICE_PATH_LIST, 1),
        Message::Command(ui::IDC_DEVICE_NAME_COMBO, 1),
        Message::Command(ui::IDC_SERIAL_NUMBER, 0x300),
        Message::Command(ui::IDC_LAST_STATUS_LABEL, 0), Message{MessageKind::kPaint}}) {
    Send(m);
  }
  EXPECT_EQ(window.Events().size(), events);
  EXPECT_EQ(MessageText(), message);
  EXPECT_FALSE(dialog->Ended());
}

TEST_F(DialogFixture, DataExchangeSelectsTheFirstEntryWithThePrefix) {
  Open();
  platform::Control& combo = Item(ui::IDC_DEVICE_NAME_COMBO);
  combo.AddItem("Norvane is connected");
  combo.AddItem("Add the name of device");
  // Lower case on purpose: the prefix must match whatever its case.
  combo.SetText("norvane");
  dialog->UpdateData(true);
  dialog->UpdateData(false);
  // Index 1 although it was added first: the list is sorted, and "Add the name of device" comes
  // before "Norvane is connected".
  EXPECT_EQ(combo.Selection(), 1);
  EXPECT_EQ(combo.Text(), "Norvane is connected");
}

}  // namespace
}  // namespace firmlink::test
