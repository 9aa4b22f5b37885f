// The dialog in its Qt window: what the widgets show, where they are, and how clicks, keys and
// the close box reach the dialog. The dialog's logic itself is tested headless.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "frontends/qt/readable_palette.h"
#include "image/image_texts.h"
#include "link/link_texts.h"
#include "link/protocol.h"
#include "tests/qt/qt_dialog_fixture.h"
#include "ui/artwork.h"
#include "ui/control_table.h"
#include "ui/ui_texts.h"
#include "upgrade/upgrade_texts.h"

namespace firmlink::test {
namespace {

using ui::Created;

// Tests hand Run a lambda that acts on the real Qt widgets and checks them inside the dialog's
// modal loop, against simulated devices. The window exists only once Run has made it, so widgets
// are looked up within the lambda. A device or image the opening scan should find is set up before
// Run; one that arrives later is attached inside. A failed ASSERT in the lambda leaves only the
// lambda: Run then ends the loop and the code after Run still executes.
constexpr std::chrono::seconds kGenerous{30};

TEST_F(QtDialogFixture, OpensInTheNoDeviceState) {
  Run([&] {
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle().toStdString(), ui::kDialogCaption);
    // Run sets the busy pointer before DoModal, so a null cursor here shows that it was taken down
    // on the way to the visible window.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "busy only until the window shows";
    EXPECT_EQ(Shown(ui::IDC_DEVICE_STATUS), texts::kNotConnected);
    EXPECT_EQ(Shown(Created::kMessageEdit), texts::kDeviceNotConnected);
    EXPECT_EQ(Shown(Created::kLastStatusEdit), texts::kNoLastStatus);
    for (int id : {ui::IDC_BROWSE, ui::IDC_UPGRADE, ui::IDC_CANCEL_UPGRADE}) {
      EXPECT_FALSE(Widget(id)->isEnabled()) << id;
    }
    EXPECT_FALSE(Widget(Created::kPathEdit)->isEnabled());
    EXPECT_EQ(window->focusWidget(), Widget(ui::IDC_DEVICE_STATUS));
  });
}

// Device bytes that are not UTF-8 show as the characters with their codes, as in the terminal
// and in JSON.
TEST_F(QtDialogFixture, ShowsEachByteThatIsNotUtf8AsTheCharacterOfItsCode) {
  // Byte FF never occurs in valid UTF-8, so it must show as U+00FF. The literals are split because
  // "\xFF1" would be read as one hex escape.
  sim::NorvaneConfig config;
  config.serial =
      "NV\xFF"
      "1";
  config.version =
      "01.00.\xFF"
      "0";
  bus.Attach(config);
  Run([&] {
    EXPECT_EQ(Shown(ui::IDC_SERIAL_NUMBER),
              "NV\u00FF"
              "1");
    EXPECT_EQ(Shown(ui::IDC_DEVICE_VERSION),
              "01.00.\u00FF"
              "0");
  });
}

// Shrunk to its least size, the window still shows every control whole and apart: the layout's
// minimum is what the font needs, not a cut.
TEST_F(QtDialogFixture, AtItsLeastSizeNoControlOverlapsAnotherOrTheEdgeAndEveryLabelIsWhole) {
  Run([&] {
    EXPECT_LT(window->minimumWidth(), window->maximumWidth()) << "the user can resize it";
    window->resize(window->minimumSize());
    // Lets pending resize and layout events run, so the geometries read below are those of the
    // least size.
    QApplication::processEvents();
    std::vector<QWidget*> shown;
    for (const platform::Control& control : dialog->Controls().Controls()) {
      QWidget* widget = window->WidgetOf(control);
      if (widget != nullptr && widget->isVisibleTo(window.get())) shown.push_back(widget);
    }
    // Checked before the loops, which would pass without testing anything if the list were empty.
    ASSERT_EQ(shown.size(), 20U) << "the template's 15 shown controls and the created 5";
    for (std::size_t i = 0; i < shown.size(); ++i) {
      // A widget's geometry is in its parent's coordinates, so comparing it with the window's rect
      // and with the other controls relies on the controls sitting directly in the window.
      const QRect rect = shown[i]->geometry();
      EXPECT_TRUE(window->rect().contains(rect)) << i;
      // Starting past i tests each pair once: 190 pairs for 20 controls.
      for (std::size_t j = i + 1; j < shown.size(); ++j) {
        EXPECT_FALSE(rect.intersects(shown[j]->geometry())) << i << " and " << j;
      }
      // A label with a picture has no text to measure. For the others the advance is the width of
      // the text on a single line in the label's own font.
      if (auto* label = qobject_cast<QLabel*>(shown[i]);
          label != nullptr && label->pixmap().isNull()) {
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
            << label->text().toStdString();
      }
    }
    // These stay in the dialog's control list but get no widget, which is why the loop above has
    // to test for null.
    for (int id : {ui::IDC_UNUSED_EDIT, ui::IDC_DEVICE_PATH_LIST, ui::IDC_DEVICE_NAME_COMBO}) {
      EXPECT_EQ(Widget(id), nullptr) << "hidden control " << id;
    }
    // the notice line is greyed: its control is disabled
    const auto& controls = dialog->Controls().Controls();
    const auto notice = std::find_if(controls.begin(), controls.end(), [](const auto& control) {
      return control.Spec().text == ui::kNoticeText;
    });
    ASSERT_NE(notice, controls.end());
    EXPECT_FALSE(window->WidgetOf(*notice)->isEnabled());
  });
}

// Every text the window shows against the background it is drawn on, in each state a control can
// be in: at least 4.5:1.
TEST_F(QtDialogFixture, EveryTextContrastsWithItsBackgroundInEveryState) {
  // The two palette roles whose colours meet where a kind of widget draws its text; what names the
  // kind in a failure message.
  struct Pair {
    const char* what;
    QPalette::ColorRole text;
    QPalette::ColorRole background;
  };
  // Keyed by the exact class name from the meta object. A widget class without a row, including a
  // subclass that declares its own Q_OBJECT, stops the test at the ASSERT below until its roles
  // are added here.
  const std::map<std::string, Pair> pairs = {
      {"QLabel", {"label", QPalette::WindowText, QPalette::Window}},
      {"QLineEdit", {"field", QPalette::Text, QPalette::Base}},
      {"QPlainTextEdit", {"text box", QPalette::Text, QPalette::Base}},
      {"QPushButton", {"button", QPalette::ButtonText, QPalette::Button}},
      {"QGroupBox", {"group box", QPalette::WindowText, QPalette::Window}},
  };
  constexpr QPalette::ColorGroup kGroups[] = {QPalette::Active, QPalette::Inactive,
                                              QPalette::Disabled};
  Run([&] {
    for (const platform::Control& control : dialog->Controls().Controls()) {
      QWidget* widget = window->WidgetOf(control);
      // the bar shows no text
      if (widget == nullptr || !widget->isVisibleTo(window.get()) ||
          qobject_cast<QProgressBar*>(widget) != nullptr) {
        continue;
      }
      const auto found = pairs.find(widget->metaObject()->className());
      ASSERT_NE(found, pairs.end()) << widget->metaObject()->className();
      const Pair& pair = found->second;
      const QPalette& palette = widget->palette();
      // The palette is asked for all three groups, so the disabled colours are checked even on a
      // control that is enabled now.
      for (const QPalette::ColorGroup group : kGroups) {
        EXPECT_GE(frontends::ContrastRatio(palette.color(group, pair.text),
                                           palette.color(group, pair.background)),
                  frontends::kReadableContrast)
            << pair.what << " '" << control.Spec().text << "' in colour group " << group;
      }
    }
    // Selected text has a pair of roles of its own, checked once on the window's palette rather
    // than per control.
    for (const QPalette::ColorGroup group : kGroups) {
      EXPECT_GE(frontends::ContrastRatio(window->palette().color(group, QPalette::HighlightedText),
                                         window->palette().color(group, QPalette::Highlight)),
                frontends::kReadableContrast)
          << "selected text in colour group " << group;
    }
  });
}

// The title bar and the task switcher pick the size they need: each is the artwork drawn at that
// size, not one picture scaled.
TEST_F(QtDialogFixture, TheWindowIconIsTheArtworkDrawnAtEachOfItsSizes) {
  Run([&] {
    const QIcon icon = window->windowIcon();
    // The list comparison also covers order, so the icon has to offer its sizes in the order of
    // kIconSizes.
    QList<QSize> expected;
    for (int size : ui::kIconSizes) expected.push_back(QSize(size, size));
    EXPECT_EQ(icon.availableSizes(), expected);
    for (int size : ui::kIconSizes) {
      // The ratio 1.0 asks for exactly size by size pixels whatever the screen's scaling. RGB32
      // pixels carry FF in their top byte, which the mask below removes: 0xFF102030 is compared as
      // 0x102030.
      const QImage image =
          icon.pixmap(QSize(size, size), 1.0).toImage().convertToFormat(QImage::Format_RGB32);
      const ui::Picture drawn = ui::DrawIcon(size);
      std::vector<std::uint32_t> pixels;
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) pixels.push_back(image.pixel(x, y) & 0xFFFFFFU);
      }
      EXPECT_EQ(pixels, drawn.rgb) << size;
    }
  });
}

TEST_F(QtDialogFixture, TabFollowsTheTemplateThenTheCreatedControlsSkippingDisabledOnes) {
  // With an image and a device in place the scan enables Browse, Upgrade and the path field;
  // disabled, they would drop out of the tab order.
  WriteImage(folder.Path() / "image.bin", {.payload = RandomBytes(3000, 2)});
  bus.Attach({});
  Run([&] {
    // the scan leaves Cancel disabled; the percentage and the bar take no tab stop
    const std::vector<QWidget*> expected = {
        Widget(ui::IDC_SERIAL_NUMBER), Widget(ui::IDC_DEVICE_VERSION),
        Widget(ui::IDC_IMAGE_VERSION), Widget(ui::IDC_BROWSE),
        Widget(ui::IDC_UPGRADE),       Widget(Created::kPathEdit),
        Widget(Created::kMessageEdit), Widget(Created::kLastStatusEdit),
        Widget(ui::IDC_DEVICE_STATUS),
    };
    // The walk starts at the status field and takes nine steps, so the last one must close the
    // ring by coming back to it.
    Widget(ui::IDC_DEVICE_STATUS)->setFocus(Qt::OtherFocusReason);
    std::vector<QWidget*> visited;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      // Each key goes to the widget that has the focus now. The path field is a QPlainTextEdit,
      // which by default types a tab, so getting past it shows that it lets Tab move the focus.
      QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
      visited.push_back(window->focusWidget());
    }
    EXPECT_EQ(visited, expected);
  });
}

TEST_F(QtDialogFixture, ShowsTheDevicesSerialNumberAndVersion) {
  sim::NorvaneConfig config;
  config.serial = "NV12345678";
  config.version = "01.02.03";
  // Attached before the dialog exists, so the opening scan is what has to find it.
  bus.Attach(config);
  Run([&] {
    EXPECT_EQ(Shown(ui::IDC_DEVICE_STATUS), texts::kNorvaneConnected);
    EXPECT_EQ(Shown(ui::IDC_SERIAL_NUMBER), "NV12345678");
    EXPECT_EQ(Shown(ui::IDC_DEVICE_VERSION), "01.02.03");
  });
}

TEST_F(QtDialogFixture, ADeviceThatArrivesWhileTheWindowIsOpenIsFoundWithoutAClick) {
  Run([&] {
    auto* serial = static_cast<QLineEdit*>(Widget(ui::IDC_SERIAL_NUMBER));
    // A nested loop waits for the serial number: the expected text ends it with 0, the timer with
    // 1 after kGenerous, so a device that is never found fails the test instead of hanging it.
    QEventLoop found;
    QObject::connect(serial, &QLineEdit::textChanged, &found, [&](const QString& text) {
      if (text == "NV00000001") found.quit();
    });
    QTimer::singleShot(std::chrono::milliseconds(kGenerous), &found, [&] { found.exit(1); });
    // plugged in on another thread, as the hotplug monitor reports it
    std::thread([this] { bus.Attach({}); }).join();
    // The GUI thread was blocked in join() and handles events again only here, so the arrival has
    // to reach the window through its event loop.
    EXPECT_EQ(found.exec(), 0);
    EXPECT_EQ(Shown(ui::IDC_DEVICE_STATUS), texts::kNorvaneConnected);
  });
}

TEST_F(QtDialogFixture, AClickOnUpgradeRunsTheTransferToItsSuccess) {
  const TestImage image{.payload = RandomBytes(5000, 3)};
  WriteImage(folder.Path() / "image.bin", image);
  // at the wire's pace no answer is there at a wait's first test, so the bar steps for each block
  const std::size_t device = bus.Attach({}, sim::Latency::kUsbFullSpeed);
  Run([&] {
    QPushButton* upgrade = Button(ui::IDC_UPGRADE);
    // A disabled button would swallow the click, and the checks below would then fail for a
    // misleading reason.
    ASSERT_TRUE(upgrade->isEnabled());
    // The click is delivered synchronously and the transfer runs inside it, so the results can be
    // read on the next line without waiting.
    QTest::mouseClick(upgrade, Qt::LeftButton);
    EXPECT_EQ(Shown(Created::kMessageEdit), texts::kUpgradeCompleted);
    EXPECT_EQ(Shown(Created::kPercentEdit), texts::kFullPercent);
    // the widget shows the model
    const platform::ProgressState& progress = dialog->Created(Created::kProgressBar).Progress();
    auto* bar = static_cast<QProgressBar*>(Widget(Created::kProgressBar));
    // Equality alone would also hold with both at 0, hence the extra check that the bar has moved.
    EXPECT_EQ(bar->maximum(), progress.max);
    EXPECT_EQ(bar->value(), progress.pos);
    EXPECT_GT(bar->value(), 0);
    EXPECT_TRUE(Button(ui::IDC_BROWSE)->isEnabled());
  });
  // The window's message alone does not prove a transfer, so the device is asked: one completed,
  // and its payload equals the image's byte for byte.
  const sim::Norvane state = bus.Snapshot(device);
  EXPECT_EQ(state.Counts().transfersCompleted, 1U);
  EXPECT_TRUE(std::ranges::equal(state.Payload(), image.payload));
}

// One way of closing the window. The action gets the shown window, and the name becomes part of
// the test's name.
struct CloseCase {
  const char* name;
  std::function<void(QWidget& window)> close;
};

// Without this gtest would print the parameter as raw bytes.
void PrintTo(const CloseCase& c, std::ostream* os) {
  *os << c.name;
}

class QtClose : public QtDialogFixture, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(QtClose, SendsTheLeaveReportAndEndsTheDialog) {
  const std::size_t device = bus.Attach({});
  // Armed before Run, because the report may go out while the dialog is still closing.
  auto leave = WhenDeviceReceives(CMD_LEAVE);
  const int result = Run([&] {
    GetParam().close(*window);
    EXPECT_TRUE(dialog->Ended());
    EXPECT_FALSE(window->isVisible());
  });
  // Had the dialog not ended itself, Run would have ended the loop with kLeftOpen, so IDCANCEL
  // shows that the dialog's own close handling ran.
  EXPECT_EQ(result, platform::IDCANCEL);
  // The link threads may deliver the report after DoModal has returned, so the count is read only
  // once the device has received it.
  ASSERT_EQ(leave.wait_for(kGenerous), std::future_status::ready);
  EXPECT_EQ(bus.Snapshot(device).Counts().leave, 1U);
}

INSTANTIATE_TEST_SUITE_P(Qt, QtClose,
                         ::testing::Values(CloseCase{"Esc",
                                                     [](QWidget& w) {
                                                       // Sent to the focused child, where a real key press
                                                       // would arrive, so Esc has to find its way from
                                                       // there to the dialog.
                                                       QTest::keyClick(w.focusWidget(),
                                                                       Qt::Key_Escape);
                                                     }},
                                           CloseCase{"CloseBox", [](QWidget& w) { w.close(); }}),
                         [](const auto& p) { return std::string(p.param.name); });

// The dialog sends the user to "&Browse File" when a rescan finds no image, also after the user
// clicked into the path field, which the dialog never sees as such.
TEST_F(QtDialogFixture, ARescanWithNoImageFocusesBrowseWhereverTheUserClicked) {
  Run([&] {
    // plugged in with the window open: its scan finds no image and focuses "&Browse File"
    bus.Attach({});
    // Handles the posted arrival, so that its scan is over before the focus is checked.
    windowSystem.Loop().PumpPending();
    ASSERT_EQ(window->focusWidget(), Widget(ui::IDC_BROWSE));
    auto* path = static_cast<QPlainTextEdit*>(Widget(Created::kPathEdit));
    // A QPlainTextEdit takes mouse events on its viewport, so the click has to go there to move
    // the focus.
    QTest::mouseClick(path->viewport(), Qt::LeftButton);
    ASSERT_EQ(window->focusWidget(), path);
    // No new device is plugged in; the posted arrival message alone triggers the rescan.
    windowSystem.Loop().Post(platform::Message::DeviceChange(platform::DBT_DEVICEARRIVAL,
                                                             platform::DBT_DEVTYP_DEVICEINTERFACE));
    windowSystem.Loop().PumpPending();
    // One identify for the arrival and one for the rescan. Without the second, the focus check
    // would say nothing about a rescan.
    EXPECT_EQ(bus.Snapshot(0).Counts().identify, 2U);
    EXPECT_EQ(window->focusWidget(), Widget(ui::IDC_BROWSE));
  });
}

// One place to press Enter and the message expected afterwards. Without a typedPath the key goes
// to whatever has the focus once the window is open.
struct EnterCase {
  const char* name;
  bool imageInFolder;
  std::optional<std::string> typedPath;  // typed into the path field, where Enter is then pressed
  std::string message;
};

void PrintTo(const EnterCase& c, std::ostream* os) {
  *os << c.name;
}

class QtEnter : public QtDialogFixture, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(QtEnter, RunsTheUpgradeAndNeverCloses) {
  const EnterCase& c = GetParam();
  if (c.imageInFolder) WriteImage(folder.Path() / "image.bin", {.payload = RandomBytes(2000, 5)});
  bus.Attach({});
  Run([&] {
    QWidget* target = window->focusWidget();
    if (c.typedPath) {
      auto* path = static_cast<QPlainTextEdit*>(Widget(Created::kPathEdit));
      ASSERT_TRUE(path->isEnabled());
      QTest::mouseClick(path->viewport(), Qt::LeftButton);
      QTest::keyClicks(path, QString::fromStdString(*c.typedPath));
      // Asks the dialog's own control, not the widget: the typed characters must have reached the
      // model before Enter makes use of them.
      EXPECT_EQ(dialog->Created(Created::kPathEdit).Text(), *c.typedPath);
      target = path;
    }
    // Like a click, the key is handled before keyClick returns, so the outcome can be read at
    // once.
    QTest::keyClick(target, Qt::Key_Return);
    EXPECT_EQ(Shown(Created::kMessageEdit), c.message);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(dialog->Ended());
    if (c.typedPath) {
      EXPECT_EQ(Shown(Created::kPathEdit), *c.typedPath) << "no line break typed";
    }
  });
}

// The first case has an image for the scan to find and ends in a completed upgrade. The second has
// none and types a path that does not exist, so the file-not-found text shows that Enter acted on
// the typed path.
INSTANTIATE_TEST_SUITE_P(Qt, QtEnter,
                         ::testing::Values(EnterCase{"OnTheStatusField", true, std::nullopt,
                                                     std::string(texts::kUpgradeCompleted)},
                                           EnterCase{"InThePathFieldAfterTyping", false,
                                                     "/no/such/folder/image.bin",
                                                     kFileNotFoundText}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace firmlink::test
