// The artwork that ui/artwork draws, wrapped as Qt pixmaps.
#pragma once

#include <QPixmap>

namespace firmlink::frontends {

// The icon or bitmap resource as a pixmap at its real size; a null pixmap for an id the program
// has no picture for.
QPixmap ResourcePixmap(int resourceId);

}  // namespace firmlink::frontends
