#include "frontends/qt/qt_dialog_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <string_view>

#include "frontends/qt/dialog_units.h"
#include "frontends/qt/qt_control_widget.h"
#include "frontends/qt/readable_palette.h"

namespace firmlink::frontends {
namespace {

QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The average character width: the alphabet in both cases over 52.
double AverageCharWidth(const QFont& font) {
  return QFontMetrics(font).horizontalAdvance(
             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") /
         52.0;
}

// The template's font is rarely installed outside its platform: the nearest sans serif is taken,
// at the largest size up to the template's 11 pixels, and the widest stretch, whose average
// character is no wider than the base unit, so that the window keeps the template's proportions.
// The created controls take it too: one font across the window reads better than the platform's
// fallback font would.
QFont TemplateFont() {
  QFont font;
  font.setFamilies({FromView(ui::kDialogFont), "Microsoft Sans Serif", "Liberation Sans", "Arial",
                    "DejaVu Sans"});
  font.setStyleHint(QFont::SansSerif);
  for (int pixels = 11; pixels >= 9; --pixels) {
    for (int stretch : {QFont::Unstretched, QFont::SemiCondensed, QFont::Condensed}) {
      font.setPixelSize(pixels);
      font.setStretch(stretch);
      if (AverageCharWidth(font) <= kBaseUnitX) return font;
    }
  }
  return font;
}

bool IsEnter(const QKeyEvent& event) {
  return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

}  // namespace

QtDialogWindow::QtDialogWindow(ui::CFirmlinkDlg& dialog, platform::QtWindowSystem& windowSystem)
    : dialog_(dialog), windowSystem_(windowSystem), layout_(*this) {
  setWindowTitle(FromView(ui::kDialogCaption));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  // the children take both; prompts, being windows of their own, do not
  setFont(TemplateFont());
  setPalette(ReadablePalette(palette()));
  windowSystem_.SetWindow(this);
  windowSystem_.QtLoop().SetModalListeners([this] { Open(); }, [this] { hide(); });
  dialog_.Controls().SetObserver(
      [this](const platform::Control& control, platform::ControlChange change) {
        Mirror(control, change);
      });
  // the user's own focus moves (Tab, clicks) reach the model, or its next move could be lost
  connect(qApp, &QApplication::focusChanged, this,
          [this](QWidget*, QWidget* now) { FollowFocus(now); });
  BuildNewWidgets();
}

QtDialogWindow::~QtDialogWindow() {
  // the child widgets give up their focus while QWidget's destructor runs, when this is no longer
  // a QtDialogWindow to follow it
  disconnect(qApp, &QApplication::focusChanged, this, nullptr);
  windowSystem_.QtLoop().SetModalListeners({}, {});
  windowSystem_.SetWindow(nullptr);
}

void QtDialogWindow::BuildNewWidgets() {
  const std::deque<platform::Control>& controls = dialog_.Controls().Controls();
  // widgets are made in the model's order, which makes the tab order the template's, with the
  // created controls after it
  for (; built_ < controls.size(); ++built_) {
    const platform::Control& control = controls[built_];
    QWidget* widget = MakeControlWidget(control, this);
    if (widget == nullptr) continue;
    layout_.Place(built_, widget);
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      connect(button, &QPushButton::clicked, this,
              [this, id = control.Id()] { Send(platform::Message::Command(id)); });
    }
    if (PassesEnterToDialog(control.Spec())) widget->installEventFilter(this);
    // the path field is the one control the user types into: its text goes back to the model,
    // where OnOK reads it. The created controls all exist once the first of them is looked at.
    if (!control.Spec().inDialogUnits) {
      platform::Control& path = dialog_.Created(ui::Created::kPathEdit);
      if (&control == &path) {
        auto* edit = static_cast<QPlainTextEdit*>(widget);
        connect(edit, &QPlainTextEdit::textChanged, this, [edit, &path] {
          path.SetText(edit->toPlainText().replace("\n", "\r\n").toStdString());
        });
      }
    }
    widgets_.emplace(&control, widget);
  }
}

QWidget* QtDialogWindow::WidgetOf(const platform::Control& control) const {
  const auto found = widgets_.find(&control);
  return found == widgets_.end() ? nullptr : found->second;
}

void QtDialogWindow::Mirror(const platform::Control& control, platform::ControlChange change) {
  BuildNewWidgets();
  if (change == platform::ControlChange::kDefaultLook) return ShowDefaultLook();
  if (QWidget* widget = WidgetOf(control)) ShowChange(widget, control, change);
}

void QtDialogWindow::ShowDefaultLook() {
  const platform::Control* look = dialog_.Controls().DefaultLook();
  for (const auto& [control, widget] : widgets_) {
    if (auto* button = qobject_cast<QPushButton*>(widget)) button->setDefault(control == look);
  }
}

void QtDialogWindow::Open() {
  BuildNewWidgets();
  ShowDefaultLook();
  resize(layout_.OpeningSize());
  show();
  raise();
  activateWindow();
  if (const platform::Control* focus = dialog_.Controls().Focus()) {
    if (QWidget* widget = WidgetOf(*focus)) widget->setFocus(Qt::OtherFocusReason);
  }
  // start-up's busy pointer lasts until the window shows
  windowSystem_.SetBusyPointer(false);
}

void QtDialogWindow::BringForward() {
  if (!isVisible()) return;
  setWindowState(windowState() & ~Qt::WindowMinimized);
  raise();
  activateWindow();
}

void QtDialogWindow::Send(const platform::Message& message) {
  windowSystem_.QtLoop().Dispatch(message);
}

void QtDialogWindow::PressEnter() {
  // the model follows the window's focus, so Enter acts as in every other window
  Send(dialog_.Controls().EnterCommand());
}

void QtDialogWindow::FollowFocus(QWidget* now) {
  for (auto& [control, widget] : widgets_) {
    if (widget == now) {
      dialog_.Controls().FocusMovedByUser(*control);
      return;
    }
  }
}

void QtDialogWindow::keyPressEvent(QKeyEvent* event) {
  if (IsEnter(*event)) return PressEnter();
  if (event->key() == Qt::Key_Escape) return Send(platform::Message::Command(platform::IDCANCEL));
  event->ignore();
}

bool QtDialogWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && IsEnter(*static_cast<QKeyEvent*>(event))) {
    PressEnter();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void QtDialogWindow::closeEvent(QCloseEvent* event) {
  // the dialog decides: its close handling ends the modal run, which hides the window
  event->ignore();
  Send(platform::Message{platform::MessageKind::kClose});
}

void QtDialogWindow::accept() {
  Send(platform::Message::Command(platform::IDOK));
}

void QtDialogWindow::reject() {
  Send(platform::Message::Command(platform::IDCANCEL));
}

}  // namespace firmlink::frontends
