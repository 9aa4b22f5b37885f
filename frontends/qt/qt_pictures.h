// The artwork that ui/artwork draws, wrapped as Qt pixmaps and icons.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace firmlink::frontends {

// The bitmap resource as a pixmap at its real size; a null pixmap for an id the program has no
// bitmap for.
QPixmap ResourcePixmap(int resourceId);

// The icon resource with a pixmap for each size it is drawn at; a null icon for an id the program
// has no icon for.
QIcon ResourceIcon(int resourceId);

}  // namespace firmlink::frontends
