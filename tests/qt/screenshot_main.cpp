// Opens the window with a simulated Norvane on the display that Qt finds, and writes two
// screenshots into the given folder: the window as it opens, and after an upgrade by mouse.
#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <filesystem>
#include <iostream>

#include "frontends/qt/qt_dialog_window.h"
#include "frontends/qt/qt_pictures.h"
#include "link/link_state.h"
#include "platform/qt/qt_window_system.h"
#include "sim/sim_bus.h"
#include "tests/qt/when_shown.h"
#include "tests/support/test_image.h"
#include "ui/firmlink_dlg.h"

namespace {

using namespace firmlink;

// What the display server holds for the window, not a rendering of our own.
bool Save(QWidget& window, const std::filesystem::path& path) {
  window.repaint();
  const QPixmap shot = window.screen()->grabWindow(window.winId());
  const bool saved = !shot.isNull() && shot.save(QString::fromStdString(path.string()), "PNG");
  std::cout << (saved ? "wrote " : "could not write ") << path.string() << "\n";
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: qt_screenshot OUTPUT_FOLDER\n";
    return 2;
  }
  const std::filesystem::path out = std::filesystem::absolute(argv[1]);
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);

  test::WorkingFolder folder;
  test::WriteImage(folder.Path() / "image.bin", {.payload = test::RandomBytes(20000, 9)});
  sim::SimBus bus;
  // answers that take a wire time let the bar move as it does with a real device
  bus.Attach({}, sim::Latency::kUsbFullSpeed);
  LinkState link;
  platform::QtWindowSystem windowSystem{frontends::ResourceIcon};
  ui::CFirmlinkDlg dialog(link, bus, windowSystem, "firmlink");
  frontends::QtDialogWindow window(dialog, windowSystem);

  bool saved = false;
  test::WhenShown whenShown(window, [&] {
    saved = QTest::qWaitForWindowExposed(&window) && Save(window, out / "firmlink-window.png");
    QWidget* upgrade = window.WidgetOf(*dialog.Controls().Item(ui::IDC_UPGRADE));
    QTest::mouseClick(upgrade, Qt::LeftButton);
    saved = Save(window, out / "firmlink-upgraded.png") && saved;
    windowSystem.Loop().EndModal(0);
  });
  dialog.DoModal();
  bus.SetChangeListener({});
  return saved ? 0 : 1;
}
