#include "platform/qt/qt_window_system.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QThread>

#include "platform/text_encoding.h"

namespace firmlink::platform {
namespace {

// Qt takes a filter's patterns from its last parentheses; a name that already shows the pattern
// that way is used as it is, so the user sees exactly the given name.
QString NameFilter(const std::string& name, const std::string& pattern) {
  const QString shown = QString::fromStdString(name);
  const QString inParentheses = "(" + QString::fromStdString(pattern) + ")";
  return shown.endsWith(inParentheses) ? shown : shown + " " + inParentheses;
}

}  // namespace

QWidget* QtWindowSystem::PromptParent() const {
  return window_ != nullptr && window_->isVisible() ? window_.data() : nullptr;
}

void QtWindowSystem::ShowWarningBox(const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::Warning, QString::fromStdString(BytesAsUtf8(caption)),
                  QString::fromStdString(BytesAsUtf8(text)), QMessageBox::Ok, PromptParent());
  box.exec();
}

std::optional<std::string> QtWindowSystem::ShowFileOpenDialog(const std::string& title,
                                                              const std::string& filterName,
                                                              const std::string& pattern) {
  QFileDialog dialog(PromptParent(), QString::fromStdString(title));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(NameFilter(filterName, pattern));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  // file names are bytes: encodeName gives back the ones the file system holds
  return QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString();
}

void QtWindowSystem::Beep(BeepKind) {
  QApplication::beep();
}

void QtWindowSystem::SetBusyPointer(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void QtWindowSystem::SetBigIcon(int resourceId) {
  bigIcon_ = icons_ ? icons_(resourceId) : QIcon();
  if (window_ != nullptr) window_->setWindowIcon(bigIcon_);
}

void QtWindowSystem::ShowFocusCues() {
  if (window_ == nullptr) return;
  // styles draw focus frames only in a window whose focus was last moved from the keyboard
  window_->setAttribute(Qt::WA_KeyboardFocusChange);
  window_->update();
}

void QtWindowSystem::Sleep(int milliseconds) {
  QThread::msleep(static_cast<unsigned long>(milliseconds));
}

void QtWindowSystem::SetWindow(QWidget* window) {
  window_ = window;
  if (window_ != nullptr && !bigIcon_.isNull()) window_->setWindowIcon(bigIcon_);
}

}  // namespace firmlink::platform
