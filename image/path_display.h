// How a chosen image path is shown in the multi-line path field, and how the shown text is read
// back as a file name.
#pragma once

#include <string>

namespace firmlink {

// The path with its control bytes (0x00 to 0x1F and 0x7F) written as \xNN in lower-case hex, so
// that a line break in a file name is never taken for one the display inserts; then "\r\n" is
// inserted at positions 90, 180, 270 and 360 of the growing text, each only while the text is
// longer than the position: lines of 90, 88, 88 and 88 characters, the rest on the fifth.
std::string FormatPathForDisplay(const std::string& path);

// The file name a typed path stands for: the line breaks the display inserts are not part of it.
// A typed \xNN is four characters of the name, as in any other path the user types.
std::string PathFromDisplay(const std::string& shown);

}  // namespace firmlink
