// How a chosen image path is shown in the multi-line path field, and how the shown text is read
// back as a file name.
#pragma once

#include <string>

namespace firmlink {

// Inserts "\r\n" at positions 90, 180, 270 and 360 of the growing text, each only while the text
// is longer than the position: lines of 90, 88, 88 and 88 characters, the rest on the fifth.
std::string FormatPathForDisplay(const std::string& path);

// The file name a shown or typed path stands for: the line breaks the display inserts are not
// part of it.
std::string PathFromDisplay(const std::string& shown);

}  // namespace firmlink
