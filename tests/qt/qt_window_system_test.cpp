// The prompts on Qt: the warning box and the file dialog as the user meets them, and whether a
// window can be opened at all.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "frontends/qt/qt_front_end.h"
#include "platform/qt/qt_window_system.h"
#include "tests/support/test_image.h"

namespace firmlink::platform {

using frontends::QtDisplayAvailable;
namespace {

// Acts on the modal prompt once its own loop runs; a prompt of another type is closed as failed.
template <typename Prompt>
void WhenPromptShows(std::function<void(Prompt&)> act) {
  // The zero timer fires only once an event loop runs, and the prompt's blocking call is what runs
  // one, so this must be armed before the prompt is opened. The lambda keeps its own copy of act
  // because WhenPromptShows has returned by then.
  QTimer::singleShot(0, [act] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* prompt = qobject_cast<Prompt*>(modal)) return act(*prompt);
    ADD_FAILURE() << "no such prompt is shown";
    // Closing whatever modal is up lets its blocking call return, so the test fails instead of
    // hanging.
    if (modal != nullptr) modal->close();
  });
}

TEST(QtWindowSystem, WarningBoxIsModalWithTheWarningIconAndTheCaption) {
  QtWindowSystem window;
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  WhenPromptShows<QMessageBox>([&](QMessageBox& box) {
    title = box.windowTitle();
    text = box.text();
    icon = box.icon();
    buttons = box.standardButtons();
    // The click ends the box's loop and lets ShowWarningBox return, so the values are read out
    // before it.
    box.button(QMessageBox::Ok)->click();
  });
  window.ShowWarningBox("Multiple devices are attached \n", "firmlink");
  EXPECT_EQ(title, "firmlink");
  EXPECT_EQ(text, "Multiple devices are attached \n");
  EXPECT_EQ(icon, QMessageBox::Warning);
  EXPECT_EQ(buttons, QMessageBox::Ok);
}

// The parameter is how the user ends the dialog: true opens the file, false cancels.
class QtFileDialog : public ::testing::TestWithParam<bool> {};

TEST_P(QtFileDialog, ShowsTheTitleAndFilterAndAnswersWithThePathOrNothing) {
  const bool accept = GetParam();
  test::WorkingFolder folder;
  const std::string path = (folder.Path() / "image.bin").string();
  test::WriteImage(path, {});
  QtWindowSystem window;
  QString title;
  QStringList filters;
  WhenPromptShows<QFileDialog>([&](QFileDialog& dialog) {
    title = dialog.windowTitle();
    filters = dialog.nameFilters();
    dialog.selectFile(QString::fromStdString(path));
    // QFileDialog declares accept() protected where QDialog has it public. Through the base
    // reference the call compiles and, being virtual, still reaches the file dialog's own version.
    QDialog& asUserEndsIt = dialog;
    // The file is selected in both runs, so the cancelled one shows that a selection alone does
    // not become an answer.
    if (accept) {
      asUserEndsIt.accept();
    } else {
      asUserEndsIt.reject();
    }
  });
  const std::optional<std::string> chosen =
      window.ShowFileOpenDialog("Norvane files", "Bin Files: (*.bin)", "*.bin");
  EXPECT_EQ(title, "Norvane files");
  EXPECT_EQ(filters, QStringList{"Bin Files: (*.bin)"});
  EXPECT_EQ(chosen, accept ? std::optional(path) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Qt, QtFileDialog, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "Open" : "Cancel"; });

// A null pointer stands for an unset variable, which the table keeps apart from one that is set
// but empty.
struct DisplayCase {
  const char* name;
  const char* display;
  const char* waylandDisplay;
  const char* platform;
  bool available;
};

// Sets or clears an environment variable for the life of the object.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    // Copied into a string, because the text that getenv points to may change once Set alters the
    // environment.
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  // A variable that was unset before is unset again, not left empty.
  ~ScopedVariable() { Set(old_ ? old_->c_str() : nullptr); }

 private:
  void Set(const char* value) {
    if (value != nullptr) {
      ::setenv(name_, value, 1);
    } else {
      ::unsetenv(name_);
    }
  }
  const char* name_;
  std::optional<std::string> old_;
};

TEST(QtDisplayAvailable, NeedsADisplayOrTheOffscreenPlatform) {
  const DisplayCase cases[] = {
      {"nothing", nullptr, nullptr, nullptr, false},
      {"X display", ":0", nullptr, nullptr, true},
      {"empty X display", "", nullptr, nullptr, false},
      {"Wayland display", nullptr, "wayland-0", nullptr, true},
      {"offscreen", nullptr, nullptr, "offscreen", true},
      {"another platform", nullptr, nullptr, "xcb", false},
  };
  for (const DisplayCase& c : cases) {
    // Each case sets or clears all three variables, so neither the machine's own display nor the
    // platform that the tests' main chooses can sway a result. The old values return at the end of
    // each pass.
    ScopedVariable display("DISPLAY", c.display);
    ScopedVariable wayland("WAYLAND_DISPLAY", c.waylandDisplay);
    ScopedVariable platform("QT_QPA_PLATFORM", c.platform);
    EXPECT_EQ(QtDisplayAvailable(), c.available) << c.name;
  }
}

}  // namespace
}  // namespace firmlink::platform
