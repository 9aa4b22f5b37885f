/*
 * Builds Qt widgets from the dialog's control model and keeps them showing its state. A control's
 * kind and style bits decide the widget once, when it is made; its text, progress and enabled
 * state are then set by the same helpers and calls that later show single changes. Nothing is
 * stored here, and data flows only from model to widget: clicks and typing are connected by the
 * window that owns the widgets. The helpers cast a widget by its control's kind, so a widget must
 * always be passed with the control it was made for.
 */
#include "frontends/qt/qt_control_widget.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>

#include "frontends/qt/qt_pictures.h"
#include "platform/text_encoding.h"
#include "ui/control_table.h"

namespace firmlink::frontends {
namespace {

// Window and control styles that the template and the created controls use.
constexpr std::uint32_t WS_BORDER = 0x00800000;
constexpr std::uint32_t WS_VSCROLL = 0x00200000;
constexpr std::uint32_t WS_HSCROLL = 0x00100000;
constexpr std::uint32_t WS_TABSTOP = 0x00010000;
constexpr std::uint32_t ES_CENTER = 0x0001;
constexpr std::uint32_t ES_MULTILINE = 0x0004;
constexpr std::uint32_t ES_AUTOHSCROLL = 0x0080;
constexpr std::uint32_t ES_READONLY = 0x0800;
constexpr std::uint32_t ES_WANTRETURN = 0x1000;
// The low five bits of a static's style hold one number, not separate flags, so they are masked
// out and compared whole. ES_CENTER and SS_CENTER share a value, and the control's kind decides
// which one applies.
constexpr std::uint32_t SS_TYPEMASK = 0x001F;
constexpr std::uint32_t SS_CENTER = 0x0001;
constexpr std::uint32_t SS_LEFTNOWORDWRAP = 0x000C;

// True only when all the given bits are set, so a mask of several styles is not met by one of
// them.
bool Has(const platform::ControlSpec& spec, std::uint32_t bits) {
  return (spec.style & bits) == bits;
}

// The model's bytes as every front end shows them: a byte that is not UTF-8 is its own code.
QString Shown(const std::string& text) {
  return QString::fromStdString(platform::BytesAsUtf8(text));
}

// Multi-line edits keep the platform's "\r\n" line ends in the model.
QString ToWidgetText(const std::string& text) {
  // The widget's own text has bare "\n" line ends, so without this step the comparison in ShowText
  // would never match a text of several lines.
  return Shown(text).replace("\r\n", "\n");
}

QLabel* MakeStatic(const platform::ControlSpec& spec, QWidget* parent) {
  auto* label = new QLabel(parent);
  // Keeps Qt from guessing that a text with angle brackets is rich text and hiding them as markup.
  label->setTextFormat(Qt::PlainText);
  const std::uint32_t type = spec.style & SS_TYPEMASK;
  label->setAlignment((type == SS_CENTER ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
  // A style whose low bits are 0x000C gives type 12: left-aligned and unwrapped. Type 1 is centred
  // and wraps.
  label->setWordWrap(type != SS_LEFTNOWORDWRAP);
  return label;
}

QLabel* MakePicture(QWidget* parent) {
  // the template's one picture control shows the logo bitmap at its real size
  auto* picture = new QLabel(parent);
  const QPixmap logo = ResourcePixmap(ui::kLogoResource);
  picture->setPixmap(logo);
  picture->setFixedSize(logo.size());
  return picture;
}

// A read-only edit has the dialog's face colour behind its text, as the platform draws it.
void ShowAsReadOnly(QWidget* edit) {
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  edit->setPalette(palette);
}

QWidget* MakeEdit(const platform::ControlSpec& spec, QWidget* parent) {
  const bool readOnly = Has(spec, ES_READONLY);
  if (!Has(spec, ES_MULTILINE)) {
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(readOnly);
    edit->setFrame(Has(spec, WS_BORDER));
    edit->setAlignment(Has(spec, ES_CENTER) ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    if (readOnly) ShowAsReadOnly(edit);
    return edit;
  }
  auto* edit = new QPlainTextEdit(parent);
  edit->setReadOnly(readOnly);
  edit->setFrameShape(Has(spec, WS_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame);
  // without automatic horizontal scrolling the platform wraps at word ends
  edit->setLineWrapMode(Has(spec, ES_AUTOHSCROLL) ? QPlainTextEdit::NoWrap
                                                  : QPlainTextEdit::WidgetWidth);
  edit->setVerticalScrollBarPolicy(Has(spec, WS_VSCROLL) ? Qt::ScrollBarAlwaysOn
                                                         : Qt::ScrollBarAlwaysOff);
  edit->setHorizontalScrollBarPolicy(Has(spec, WS_HSCROLL) ? Qt::ScrollBarAlwaysOn
                                                           : Qt::ScrollBarAlwaysOff);
  // Otherwise Tab would be typed into the edit, and the keyboard could not move on to the next
  // control.
  edit->setTabChangesFocus(true);
  edit->document()->setDocumentMargin(1);
  if (readOnly) ShowAsReadOnly(edit);
  return edit;
}

QWidget* MakeWidget(const platform::ControlSpec& spec, QWidget* parent) {
  switch (spec.kind) {
    case platform::ControlKind::kStatic:
      return MakeStatic(spec, parent);
    case platform::ControlKind::kPicture:
      return MakePicture(parent);
    case platform::ControlKind::kEdit:
      return MakeEdit(spec, parent);
    case platform::ControlKind::kButton: {
      auto* button = new QPushButton(parent);
      // the default-button look follows the model alone, never the focus
      button->setAutoDefault(false);
      return button;
    }
    case platform::ControlKind::kGroupBox:
      return new QGroupBox(parent);
    case platform::ControlKind::kProgressBar: {
      auto* bar = new QProgressBar(parent);
      bar->setTextVisible(false);
      return bar;
    }
    case platform::ControlKind::kListBox:
    case platform::ControlKind::kComboBox:
      // the dialog's list and combo box are hidden ones
      return nullptr;
  }
  // Reached only by a value outside the enumeration; the caller treats null as a control without a
  // widget.
  return nullptr;
}

void ShowText(QWidget* widget, const platform::Control& control) {
  const QString text = Shown(control.Text());
  switch (control.Kind()) {
    case platform::ControlKind::kStatic:
      static_cast<QLabel*>(widget)->setText(text);
      return;
    case platform::ControlKind::kEdit:
      // The style picked one of two classes for an edit, so the cast finds out which: multi-line
      // here, single-line in the other branch.
      if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
        // the text the user just typed comes back from the model: the caret stays where it is
        const QString shown = ToWidgetText(control.Text());
        if (edit->toPlainText() == shown) return;
        // Setting the text would otherwise emit textChanged, which the window connects to the path
        // control's SetText, sending the model's own change back to it.
        const QSignalBlocker quiet(edit);  // only the user's typing is news to the model
        edit->setPlainText(shown);
      } else {
        static_cast<QLineEdit*>(widget)->setText(text);
      }
      return;
    case platform::ControlKind::kButton:
      static_cast<QPushButton*>(widget)->setText(text);
      return;
    case platform::ControlKind::kGroupBox:
      static_cast<QGroupBox*>(widget)->setTitle(text);
      return;
    case platform::ControlKind::kPicture:
    case platform::ControlKind::kProgressBar:
    case platform::ControlKind::kListBox:
    case platform::ControlKind::kComboBox:
      return;
  }
}

void ShowProgress(QWidget* widget, const platform::Control& control) {
  auto* bar = static_cast<QProgressBar*>(widget);
  const platform::ProgressState& progress = control.Progress();
  // The range goes first because QProgressBar ignores a value outside its current range: going
  // from 0–100 to 0–500 with position 300, the value would be dropped if it were set before the
  // range.
  bar->setRange(progress.min, progress.max);
  bar->setValue(progress.pos);
}

}  // namespace

QWidget* MakeControlWidget(const platform::Control& control, QWidget* parent) {
  const platform::ControlSpec& spec = control.Spec();
  // Visibility is looked at only here; no change handled by ShowChange shows a hidden control
  // later.
  if (!control.Visible()) return nullptr;
  QWidget* widget = MakeWidget(spec, parent);
  if (widget == nullptr) return nullptr;
  // Labels and other widgets that take no focus by default stay that way. The rest are reached by
  // Tab only with the tab-stop style, and by a click either way.
  if (widget->focusPolicy() != Qt::NoFocus) {
    widget->setFocusPolicy(Has(spec, WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
  }
  ShowText(widget, control);
  if (control.Kind() == platform::ControlKind::kProgressBar) ShowProgress(widget, control);
  widget->setEnabled(control.Enabled());
  return widget;
}

void ShowChange(QWidget* widget, const platform::Control& control, platform::ControlChange change) {
  switch (change) {
    case platform::ControlChange::kText:
      ShowText(widget, control);
      return;
    case platform::ControlChange::kEnabled:
      widget->setEnabled(control.Enabled());
      return;
    case platform::ControlChange::kFocus:
      // Qt reports this move like one of the user's, so the window's focus listener hands it back
      // to the model.
      widget->setFocus(Qt::OtherFocusReason);
      return;
    case platform::ControlChange::kProgress:
      ShowProgress(widget, control);
      return;
    case platform::ControlChange::kDefaultLook:
    // Items belong to list and combo boxes, which get no widget here.
    case platform::ControlChange::kItems:
      return;
  }
}

// The window puts its key filter on the widgets this accepts; with ES_WANTRETURN set, Enter stays
// with the edit and breaks the line.
bool PassesEnterToDialog(const platform::ControlSpec& spec) {
  return spec.kind == platform::ControlKind::kEdit && Has(spec, ES_MULTILINE) &&
         !Has(spec, ES_WANTRETURN);
}

}  // namespace firmlink::frontends
