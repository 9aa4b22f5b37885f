#include "frontends/qt/dialog_layout.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>
#include <array>
#include <cmath>
#include <optional>

#include "frontends/qt/dialog_units.h"
#include "ui/control_table.h"

namespace firmlink::frontends {
namespace {

enum class Grid : std::uint8_t { kFields, kBody };

struct Cell {
  Grid grid;
  int row;
  int column;
  int rowSpan = 1;
  int columnSpan = 1;
  Qt::Alignment align = {};
};

constexpr Qt::Alignment kTopLeft = Qt::AlignTop | Qt::AlignLeft;
// a label beside a one-line field lines up with the field's text
constexpr Qt::Alignment kBesideField = Qt::AlignVCenter;

// By the model's index: the template's 19 controls, then the 5 created ones. Rows and columns
// follow the template's rectangles; hidden controls and the group box the template puts below
// the dialog have none.
constexpr std::array<std::optional<Cell>, 24> kCells = {{
    Cell{Grid::kFields, 0, 0, 1, 1, kBesideField},                   // "Device Status"
    Cell{Grid::kFields, 0, 1},                                       // its field
    Cell{Grid::kFields, 0, 2, 1, 1, kBesideField},                   // "Device Serial Number"
    Cell{Grid::kFields, 0, 3},                                       // its field
    Cell{Grid::kFields, 0, 4, 1, 1, kBesideField},                   // "Device Software Version"
    Cell{Grid::kFields, 0, 5},                                       // its field
    Cell{Grid::kFields, 1, 4, 1, 1, kBesideField},                   // "Software Version of File"
    Cell{Grid::kFields, 1, 5},                                       // its field
    Cell{Grid::kBody, 0, 0, 1, 1, kTopLeft},                         // Browse File
    Cell{Grid::kBody, 1, 0, 1, 1, kTopLeft},                         // Upgrade
    Cell{Grid::kBody, 2, 1, 1, 1, kTopLeft},                         // Cancel
    Cell{Grid::kBody, 3, 0, 1, 1, kTopLeft},                         // "Message :"
    Cell{Grid::kBody, 4, 0, 1, 1, kTopLeft},                         // "Last Status :"
    std::nullopt,                                                    // unused edit
    Cell{Grid::kBody, 4, 2, 1, 2, Qt::AlignCenter},                  // the notice line
    Cell{Grid::kBody, 2, 2, 2, 2, Qt::AlignTop | Qt::AlignHCenter},  // logo
    std::nullopt,                                                    // device path list
    std::nullopt,                                                    // device name combo box
    std::nullopt,                                                    // unused group box
    Cell{Grid::kBody, 0, 1, 1, 3},                                   // path
    Cell{Grid::kBody, 1, 2},                                         // percentage
    Cell{Grid::kBody, 3, 1},                                         // message
    Cell{Grid::kBody, 1, 1},                                         // progress bar
    Cell{Grid::kBody, 4, 1},                                         // last status
}};

// The template's pixels are those of a font whose base unit is 6 × 13.
struct FontScale {
  double x;
  double y;
};

FontScale ScaleOf(const QFont& font) {
  const QFontMetricsF metrics(font);
  return {metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52.0 /
              kBaseUnitX,
          metrics.height() / kBaseUnitY};
}

int Scaled(int pixels, double scale) {
  return static_cast<int>(std::lround(pixels * scale));
}

// Edits may narrow from their template width, keeping room for the texts they show; multi-line
// ones keep their template's count of lines.
void SetMinimumSize(QWidget* widget, const platform::Rect& rect, FontScale scale) {
  if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    line->setMinimumWidth(Scaled(rect.width * 2 / 3, scale.x));
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
    plain->setMinimumSize(Scaled(rect.width / 2, scale.x), Scaled(rect.height, scale.y));
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    // a label's cell is as wide as its text, so wrapping would only cut it
    label->setWordWrap(false);
  }
}

}  // namespace

DialogLayout::DialogLayout(QWidget& window)
    : window_(window), fields_(new QGridLayout), body_(new QGridLayout) {
  auto* column = new QVBoxLayout(&window);
  column->addLayout(fields_);
  column->addLayout(body_);
  // widths among the fields as the template shares them; the rest goes to the path and messages
  fields_->setColumnStretch(1, 114);
  fields_->setColumnStretch(3, 82);
  fields_->setColumnStretch(5, 72);
  body_->setColumnStretch(1, 1);
  body_->setRowStretch(3, 1);
}

void DialogLayout::Place(std::size_t index, QWidget* widget) {
  const std::optional<Cell>& cell = index < kCells.size() ? kCells[index] : std::nullopt;
  if (!cell) {
    widget->setVisible(false);
    return;
  }
  const platform::ControlSpec& spec =
      index < ui::kTemplateControls.size()
          ? ui::kTemplateControls[index]
          : ui::kCreatedControls[index - ui::kTemplateControls.size()];
  SetMinimumSize(widget, ToPixels(spec), ScaleOf(widget->font()));
  QGridLayout* grid = cell->grid == Grid::kFields ? fields_ : body_;
  grid->addWidget(widget, cell->row, cell->column, cell->rowSpan, cell->columnSpan, cell->align);
  widget->setVisible(true);
}

QSize DialogLayout::OpeningSize() const {
  const FontScale scale = ScaleOf(window_.font());
  const QSize designed(Scaled(DialogUnitsToPixelsX(ui::kDialogWidthDu), scale.x),
                       Scaled(DialogUnitsToPixelsY(ui::kDialogHeightDu), scale.y));
  QSize size = designed.expandedTo(window_.minimumSizeHint());
  if (const QScreen* screen = window_.screen()) {
    size = size.boundedTo(screen->availableGeometry().size());
  }
  return size.expandedTo(window_.minimumSize());
}

}  // namespace firmlink::frontends
