// firmlink --list: every HID interface a bus enumerates, with how the match rule sees it and
// whether it opens, and an exit status that tells whether exactly one Norvane is usable.
#pragma once

#include <ostream>

#include "platform/hid.h"

namespace firmlink::app {

// Prints one line per interface, in the bus's order:
//   PATH vid=0483 pid=5750 match|incompatible|unrelated in=N|? out=N|? opens|cannot open ...
// where in and out are the report lengths (with the id byte; ? when the opened interface cannot
// tell them or it does not open), followed by " serial=TEXT" when the system holds a USB serial
// string for it; device texts are shown as PrintableText shows them. With json, one object per
// line instead: {"path", "vid", "pid" (hex texts), "class", "in", "out" (null when unknown),
// "opens" (true, or the text that tells why not), "serial"}.
// Returns kExitOk when exactly one Norvane is present and opens, kExitNoDevice when none is (also
// when the bus cannot enumerate), kExitCannotOpen when the one does not open,
// kExitSeveralDevices when several are present; with none, err says so.
int ListDevices(platform::HidBus& bus, bool json, std::ostream& out, std::ostream& err);

}  // namespace firmlink::app
