// The dialog's window laid out by its font: the template's rectangles give the rows and columns
// each control sits in, and Qt's layouts give every control the room its font needs, so the window
// grows with a larger font, can be resized, and fits the screen it opens on.
#pragma once

#include <QGridLayout>
#include <QSize>
#include <QWidget>
#include <cstddef>

namespace firmlink::frontends {

class DialogLayout {
 public:
  // Lays out the window's children as they are placed; the window owns the layouts.
  explicit DialogLayout(QWidget& window);

  // Puts the widget of the model's control at `index` (the template's controls in template order,
  // then the created ones in creation order) into its cell. A control the template places outside
  // the dialog has no cell and is hidden, as the user never sees it.
  void Place(std::size_t index, QWidget* widget);

  // The window's size when it opens: the template's size in the window's font, no smaller than
  // the layout needs, and within the screen's available area where the layout allows it.
  QSize OpeningSize() const;

 private:
  QWidget& window_;
  QGridLayout* fields_;  // the device's and the file's fields across the top
  QGridLayout* body_;    // file, progress, messages, logo
};

}  // namespace firmlink::frontends
