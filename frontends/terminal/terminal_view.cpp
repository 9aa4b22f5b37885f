// Printing field changes, prompts and progress.
#include "frontends/terminal/terminal_view.h"

#include <array>
#include <cstdio>

#include "frontends/terminal/dialog_fields.h"
#include "frontends/terminal/progress_line.h"
#include "image/path_display.h"
#include "platform/text_encoding.h"
#include "upgrade/upgrade_texts.h"

namespace firmlink::frontends {
namespace {

// A field's text on one line: the path as the file name it shows, other texts with their line
// breaks turned into blanks; trailing blanks are dropped, other controls shown as escapes.
std::string OneLine(std::string text, bool isPath) {
  if (isPath) text = PathFromDisplay(text);
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    line.push_back(text[i] == '\r' || text[i] == '\n' ? ' ' : text[i]);
  }
  const std::size_t end = line.find_last_not_of(" \t");
  line.erase(end == std::string::npos ? 0 : end + 1);
  return platform::PrintableText(line);
}

std::string ByteText(std::optional<std::uint8_t> byte) {
  if (!byte) return "none";
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "0x%02x", *byte);
  return text.data();
}

}  // namespace

TerminalView::TerminalView(std::ostream& out, Columns columns)
    : out_(out), columns_(std::move(columns)) {}

void TerminalView::Watch(platform::ControlsModel& controls) {
  controls.SetObserver(
      [this, &controls](const platform::Control& control, platform::ControlChange change) {
        OnChange(controls, control, change);
      });
}

void TerminalView::OnChange(const platform::ControlsModel& controls,
                            const platform::Control& control, platform::ControlChange change) {
  std::lock_guard lock(mutex_);
  if (change == platform::ControlChange::kProgress &&
      &control == CreatedControl(controls, ui::Created::kProgressBar)) {
    OnProgress(control.Progress());
    return;
  }
  if (change != platform::ControlChange::kText) return;
  // the bar may skip the steps of a device that answers before the first look: the dialog's own
  // "100 %" completes the figures
  if (&control == CreatedControl(controls, ui::Created::kPercentEdit) &&
      control.Text() == texts::kFullPercent) {
    OnFull();
  }
  const NamedControl* named = NameOf(controls, control);
  if (named == nullptr || named->label.empty()) return;
  const bool isPath = named->templateId == 0 && named->created == ui::Created::kPathEdit;
  std::string line = std::string(named->label) + ": " + OneLine(control.Text(), isPath);
  line.erase(line.find_last_not_of(' ') + 1);
  Print(line);
}

void TerminalView::OnEvent(const platform::PromptEvent& event) {
  std::lock_guard lock(mutex_);
  using Kind = platform::PromptEvent::Kind;
  if (event.kind == Kind::kBox) {
    Print("[box] " + OneLine(event.text, false));
  } else if (event.kind == Kind::kBeep) {
    const bool ok = static_cast<platform::BeepKind>(event.value) == platform::BeepKind::kOk;
    Print(ok ? "[beep] ok" : "[beep] error");
  }
}

void TerminalView::Line(const std::string& text) {
  std::lock_guard lock(mutex_);
  Print(text);
}

void TerminalView::EndLine() {
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock() || !progressLineOpen_) return;
  progressLineOpen_ = false;
  out_ << std::endl;
}

void TerminalView::ErrorLine(std::ostream& err, const std::string& text) {
  std::lock_guard lock(mutex_);
  if (progressLineOpen_) out_ << std::endl;
  progressLineOpen_ = false;
  err << text << std::endl;
}

void TerminalView::End(const RunEnd& end) {
  if (!end.verdict) return;
  const CheckVerdict& verdict = *end.verdict;
  std::lock_guard lock(mutex_);
  Print("Verdict Byte: " + ByteText(verdict.verdictByte));
  Print("Relation Byte: " + ByteText(verdict.relationByte));
  Print(std::string("Version Comparison: ") + (!verdict.older   ? "none"
                                               : *verdict.older ? "older"
                                                                : "newer"));
  Print("Verdict Message: " + OneLine(verdict.message, false));
  Print(std::string("Upgrade Enabled: ") + (verdict.upgradeEnabled ? "yes" : "no"));
}

void TerminalView::Print(const std::string& text) {
  // a progress line that is still open is ended first, so nothing is printed over it
  if (progressLineOpen_) out_ << '\n';
  progressLineOpen_ = false;
  out_ << text << std::endl;
}

void TerminalView::OnProgress(const platform::ProgressState& progress) {
  if (progress.pos <= progress.min) {
    // a transfer starts by emptying the bar
    transferStart_ = Clock::now();
    printedTenths_ = 0;
    barFull_ = false;
    lastProgress_ = progress;
    return;
  }
  if (progress.max <= progress.min) return;
  lastProgress_ = progress;
  const int percent = static_cast<int>(static_cast<long long>(progress.pos - progress.min) * 100 /
                                       (progress.max - progress.min));
  if (columns_) {
    Redraw(progress, percent);
    return;
  }
  while (printedTenths_ < percent / 10) {
    ++printedTenths_;
    Print("Progress: " + std::to_string(printedTenths_ * 10) + " %");
  }
}

void TerminalView::OnFull() {
  if (columns_) {
    if (lastProgress_.max > lastProgress_.min) {
      platform::ProgressState full = lastProgress_;
      full.pos = full.max;
      Redraw(full, 100);
    }
    return;
  }
  while (printedTenths_ < 10) {
    ++printedTenths_;
    Print("Progress: " + std::to_string(printedTenths_ * 10) + " %");
  }
}

void TerminalView::Redraw(const platform::ProgressState& progress, int percent) {
  // a bar drawn full has ended its line; later changes of the same transfer add nothing
  if (barFull_) return;
  const ProgressFigures figures{
      percent, progress.pos - progress.min, progress.max - progress.min,
      std::chrono::duration<double>(Clock::now() - transferStart_).count()};
  // erased to the end, so that a longer line drawn before a resize leaves nothing behind
  out_ << '\r' << ProgressLine(figures, columns_()) << "\x1b[K";
  progressLineOpen_ = true;
  if (progress.pos >= progress.max) {
    out_ << '\n';
    progressLineOpen_ = false;
    barFull_ = true;
  }
  out_.flush();
}

}  // namespace firmlink::frontends
