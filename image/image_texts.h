// Messages that opening an image file and loading its payload lead to; the upgrade shows them in
// the message box.
#pragma once

namespace firmlink {

inline constexpr char kFileNotFoundText[] = "File not found.";
inline constexpr char kFileNotValidText[] = "Please select the valid file";
inline constexpr char kEmptyFileText[] = "Empty file selected";
inline constexpr char kFileTooLargeText[] = "File size too large";
inline constexpr char kFileIsReportLogText[] =
    "This file is the report log, not an image: please select another file";

}  // namespace firmlink
