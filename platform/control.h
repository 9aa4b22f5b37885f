// One control of the dialog as state: what every window system shows and what the dialog's logic
// reads and writes. Front ends mirror it into real widgets through ControlsModel's observer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace firmlink::platform {

enum class ControlKind : std::uint8_t {
  kStatic,
  kPicture,
  kEdit,
  kButton,
  kGroupBox,
  kListBox,
  kComboBox,
  kProgressBar,
};

// A rectangle in dialog units (template controls) or pixels (created controls).
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct ControlSpec {
  int id = 0;  // -1 for the template's unnamed statics
  ControlKind kind = ControlKind::kStatic;
  std::string text;
  Rect rect;
  bool inDialogUnits = true;
  std::uint32_t style = 0;
  std::uint32_t exStyle = 0;
};

inline constexpr std::uint32_t WS_VISIBLE = 0x10000000;
inline constexpr std::uint32_t WS_DISABLED = 0x08000000;

enum class ControlChange : std::uint8_t {
  kText,
  kEnabled,
  kFocus,
  kDefaultLook,
  kProgress,
  kItems
};

struct ProgressState {
  int min = 0;
  int max = 100;
  int pos = 0;
  int step = 10;
};

class ControlsModel;

class Control {
 public:
  Control(ControlsModel& owner, ControlSpec spec);

  const ControlSpec& Spec() const { return spec_; }
  int Id() const { return spec_.id; }
  ControlKind Kind() const { return spec_.kind; }
  bool Visible() const { return (spec_.style & WS_VISIBLE) != 0; }

  const std::string& Text() const { return text_; }
  void SetText(std::string text);

  bool Enabled() const { return enabled_; }
  void Enable(bool enabled);

  // Progress bar messages.
  const ProgressState& Progress() const { return progress_; }
  void SetRange(int min, int max);
  void SetPos(int pos);
  void SetStep(int step);
  void StepIt();  // wraps to min past max, as the platform's bar does

  // List box and combo box entries, kept sorted without regard to case; -1 is no selection.
  const std::vector<std::string>& Items() const { return items_; }
  int AddItem(const std::string& item);  // returns the position it was put at
  void ClearItems();
  int Selection() const { return selection_; }
  void Select(int index);
  // The first entry at or after `start` (wrapping) that begins with prefix without regard to case.
  std::optional<int> FindPrefix(const std::string& prefix, int start = 0) const;

 private:
  void Changed(ControlChange change);

  ControlsModel& owner_;
  ControlSpec spec_;
  std::string text_;
  bool enabled_;
  ProgressState progress_;
  std::vector<std::string> items_;
  int selection_ = -1;
};

}  // namespace firmlink::platform
