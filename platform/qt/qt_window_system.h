// The window system on Qt Widgets: the Qt message loop, QMessageBox and QFileDialog run modally,
// the platform's beep, the override cursor, and the dialog window's icon and focus cues.
#pragma once

#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "platform/qt/qt_message_loop.h"
#include "platform/window_system.h"

namespace firmlink::platform {

class QtWindowSystem final : public WindowSystem {
 public:
  // The program's icon resources by id, each with all its sizes; a null icon for an id the
  // program has none for.
  using Icons = std::function<QIcon(int resourceId)>;

  explicit QtWindowSystem(Icons icons = {}) : icons_(std::move(icons)) {}

  MessageLoop& Loop() override { return loop_; }
  QtMessageLoop& QtLoop() { return loop_; }

  void ShowWarningBox(const std::string& text, const std::string& caption) override;
  std::optional<std::string> ShowFileOpenDialog(const std::string& title,
                                                const std::string& filterName,
                                                const std::string& pattern) override;
  void Beep(BeepKind kind) override;
  void SetBusyPointer(bool busy) override;
  void SetBigIcon(int resourceId) override;
  void ShowFocusCues() override;
  void Sleep(int milliseconds) override;

  // The dialog's window: it bears the big icon and the focus cues, and once shown it is the
  // parent of the prompts. Null when there is none.
  void SetWindow(QWidget* window);

 private:
  QWidget* PromptParent() const;

  Icons icons_;
  QtMessageLoop loop_;
  QPointer<QWidget> window_;
  QIcon bigIcon_;
  bool busy_ = false;
};

}  // namespace firmlink::platform
