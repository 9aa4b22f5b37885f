// The Windows API headers as the Windows seams use them. The platform's own constants carry the
// names and values of a few of their macros (IDOK, WS_VISIBLE, SC_CLOSE, DBT_...); those macros
// are taken back here so that both can be included in either order.
#pragma once

#include <windows.h>
// these build on windows.h
#include <commctrl.h>
#include <dbt.h>
#include <setupapi.h>
// MinGW's HID headers declare C functions without saying so
extern "C" {
#include <hidsdi.h>
}

#undef WS_VISIBLE
#undef WS_DISABLED
#undef IDOK
#undef IDCANCEL
#undef SC_CLOSE
#undef DBT_DEVICEARRIVAL
#undef DBT_DEVICEREMOVECOMPLETE
#undef DBT_DEVTYP_VOLUME
#undef DBT_DEVTYP_DEVICEINTERFACE

#include "platform/control.h"
#include "platform/message.h"
