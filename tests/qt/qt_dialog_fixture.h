// The dialog in its Qt window, on the simulated bus with the real link threads, run modally as
// start-up runs it; tests act through the widgets inside its modal loop.
#pragma once

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "frontends/qt/qt_dialog_window.h"
#include "frontends/qt/qt_pictures.h"
#include "link/link_state.h"
#include "platform/qt/qt_window_system.h"
#include "sim/sim_bus.h"
#include "tests/qt/when_shown.h"
#include "tests/support/test_image.h"
#include "tests/support/test_waits.h"
#include "tests/support/when_device_receives.h"
#include "ui/firmlink_dlg.h"

namespace firmlink::test {

// DoModal's result when a test ends the run itself, without the dialog's close handling.
inline constexpr int kLeftOpen = -1;

class QtDialogFixture : public ::testing::Test {
 protected:
  QtDialogFixture() { link.Waits = &waits; }
  ~QtDialogFixture() override { bus.SetChangeListener({}); }

  // Runs the dialog, busy pointer first as start-up does. The steps run inside its modal loop once
  // the window shows; a run they leave going is then ended. Returns DoModal's result.
  int Run(const std::function<void()>& steps) {
    dialog = std::make_unique<ui::CFirmlinkDlg>(link, bus, windowSystem, "firmlink");
    window = std::make_unique<frontends::QtDialogWindow>(*dialog, windowSystem);
    WhenShown whenShown(*window, [&] {
      steps();
      if (!dialog->Ended()) windowSystem.Loop().EndModal(kLeftOpen);
    });
    windowSystem.SetBusyPointer(true);
    return dialog->DoModal();
  }

  QWidget* Widget(int id) { return window->WidgetOf(*dialog->Controls().Item(id)); }
  QWidget* Widget(ui::Created which) { return window->WidgetOf(dialog->Created(which)); }
  QPushButton* Button(int id) { return static_cast<QPushButton*>(Widget(id)); }

  // The text a label or an edit shows.
  static std::string Shown(QWidget* widget) {
    if (auto* line = qobject_cast<QLineEdit*>(widget)) return line->text().toStdString();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
      return plain->toPlainText().toStdString();
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
    ADD_FAILURE() << "no text widget";
    return {};
  }
  std::string Shown(int id) { return Shown(Widget(id)); }
  std::string Shown(ui::Created which) { return Shown(Widget(which)); }

  std::future<void> WhenDeviceReceives(std::uint8_t command) {
    return test::WhenDeviceReceives(bus, command);
  }

  WorkingFolder folder;
  sim::SimBus bus;
  LinkState link;
  WaitTable waits = PatientWaits();
  platform::QtWindowSystem windowSystem{frontends::ResourceIcon};
  std::unique_ptr<frontends::QtDialogWindow> window;
  std::unique_ptr<ui::CFirmlinkDlg> dialog;
};

}  // namespace firmlink::test
