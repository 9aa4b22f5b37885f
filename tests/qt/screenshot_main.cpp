// Opens the window with a simulated Norvane on the display that Qt finds, and writes two
// screenshots into the given folder: the window as it opens, and after an upgrade by mouse. It
// fails when the window as it opens is not wholly on the screen or a control not wholly in it.
#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <filesystem>
#include <iostream>
#include <string>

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

// Logical pixels throughout: at a larger font Qt scales the window and the screen alike.
bool FitsOnScreen(QWidget& window) {
  bool fits = true;
  const QRect screen = window.screen()->geometry();
  if (!screen.contains(window.frameGeometry())) {
    std::cerr << "the window is not wholly on the screen\n";
    fits = false;
  }
  for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isVisible() && !window.rect().contains(child->geometry())) {
      std::cerr << "a " << child->metaObject()->className() << " is not wholly in the window\n";
      fits = false;
    }
  }
  std::cout << "window " << window.frameGeometry().width() << "x" << window.frameGeometry().height()
            << " on a screen of " << screen.width() << "x" << screen.height()
            << " at a pixel ratio of " << window.devicePixelRatioF() << "\n";
  return fits;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: qt_screenshot OUTPUT_FOLDER NAME\n";
    return 2;
  }
  const std::filesystem::path out = std::filesystem::absolute(argv[1]);
  const std::string name = argv[2];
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
  bool fits = false;
  test::WhenShown whenShown(window, [&] {
    saved = QTest::qWaitForWindowExposed(&window) && Save(window, out / (name + "-window.png"));
    fits = FitsOnScreen(window);
    QWidget* upgrade = window.WidgetOf(*dialog.Controls().Item(ui::IDC_UPGRADE));
    QTest::mouseClick(upgrade, Qt::LeftButton);
    saved = Save(window, out / (name + "-upgraded.png")) && saved;
    windowSystem.Loop().EndModal(0);
  });
  dialog.DoModal();
  bus.SetChangeListener({});
  return saved && fits ? 0 : 1;
}
