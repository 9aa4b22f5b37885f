/*
 * Keeps one control's state and reports changes to it. Setters store the new value first and then
 * call Changed, which goes through the owning model to its observer, so the observer reads the
 * finished state. SetText and Enable stay silent when nothing differs, whereas range, position and
 * list calls report even an unchanged value.
 */
#include "platform/control.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/controls_model.h"

namespace firmlink::platform {
namespace {

char Lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool LessNoCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return Lower(x) < Lower(y); });
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char x, char y) { return Lower(x) == Lower(y); });
}

}  // namespace

// text_ copies from spec_, not from the moved-from parameter; this relies on spec_ being declared
// before text_.
Control::Control(ControlsModel& owner, ControlSpec spec)
    : owner_(owner),
      spec_(std::move(spec)),
      text_(spec_.text),
      enabled_((spec_.style & WS_DISABLED) == 0) {}

void Control::Changed(ControlChange change) {
  owner_.Notify(*this, change);
}

void Control::SetText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  Changed(ControlChange::kText);
}

void Control::Enable(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Changed(ControlChange::kEnabled);
}

void Control::SetRange(int min, int max) {
  progress_.min = min;
  progress_.max = max;
  // The inner max keeps clamp's bounds ordered: a max below min puts pos at min.
  progress_.pos = std::clamp(progress_.pos, min, std::max(min, max));
  Changed(ControlChange::kProgress);
}

void Control::SetPos(int pos) {
  progress_.pos = std::clamp(pos, progress_.min, std::max(progress_.min, progress_.max));
  Changed(ControlChange::kProgress);
}

void Control::SetStep(int step) {
  progress_.step = step;
}

void Control::StepIt() {
  int next = progress_.pos + progress_.step;
  // The overshoot is dropped: with 0 to 100 and step 10, 95 goes to 0, not 5.
  if (next > progress_.max) next = progress_.min;
  progress_.pos = next;
  Changed(ControlChange::kProgress);
}

int Control::AddItem(const std::string& item) {
  // Equal entries go after the ones already there, as a sorted list box inserts them.
  auto at = std::upper_bound(items_.begin(), items_.end(), item, LessNoCase);
  int index = static_cast<int>(at - items_.begin());
  items_.insert(at, item);
  // Keeps the same entry selected: adding "b" to "a", "c" with "c" selected moves selection_ from
  // 1 to 2. No selection stays -1.
  if (selection_ >= index) ++selection_;
  Changed(ControlChange::kItems);
  return index;
}

void Control::ClearItems() {
  items_.clear();
  selection_ = -1;
  Changed(ControlChange::kItems);
}

void Control::Select(int index) {
  selection_ = (index >= 0 && index < static_cast<int>(items_.size())) ? index : -1;
  if (spec_.kind == ControlKind::kComboBox && selection_ >= 0) {
    // The new text is announced only as kItems, so observers must reread the text then too.
    text_ = items_[static_cast<std::size_t>(selection_)];
  }
  Changed(ControlChange::kItems);
}

std::optional<int> Control::FindPrefix(const std::string& prefix, int start) const {
  const int count = static_cast<int>(items_.size());
  for (int n = 0; n < count; ++n) {
    // The modulo wraps the search; an empty list never reaches it.
    const int index = (std::max(start, 0) + n) % count;
    if (StartsWithNoCase(items_[static_cast<std::size_t>(index)], prefix)) return index;
  }
  return std::nullopt;
}

}  // namespace firmlink::platform
