// How a run tells that a HID interface could not be opened, naming the udev rule to install when
// a Norvane's node denies the user access, and the run that holds a node it is upgrading.
#pragma once

#include <string>
#include <string_view>

#include "platform/hid.h"

namespace firmlink::app {

// EACCES or EPERM: the node is there, but the user has no rights to it.
bool LacksAccess(int error);

// "cannot open NODE: <strerror>", followed by "; install dist/60-norvane.rules (see README)" when
// a Norvane's node denies access; the rule grants access to the Norvane alone, so other
// interfaces never get the hint.
std::string DescribeOpenFailure(std::string_view path, int error);

// For an open that failed: DescribeOpenFailure, or, when another run holds the node, "NODE (serial
// S) is being upgraded by another run (process N)", without the serial or the process where
// they are not known.
std::string DescribeOpenFailure(std::string_view path, const platform::OpenResult& result,
                                std::string_view serial);

}  // namespace firmlink::app
