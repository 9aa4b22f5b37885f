// The window's icon and logo as GDI objects, made from the program's own artwork so that the
// Windows window shows the same pictures as every other front end.
#pragma once

#include "platform/win32/windows_api.h"

namespace firmlink::platform {

// The icon for a resource id, or null when the artwork has no picture for it. DestroyIcon frees it.
HICON MakeIcon(int resourceId);
// The bitmap for a resource id, or null when the artwork has no picture for it. DeleteObject
// frees it.
HBITMAP MakeBitmap(int resourceId);

}  // namespace firmlink::platform
