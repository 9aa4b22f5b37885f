// The "*.bin" search of the working folder (the process's current folder).
#pragma once

#include <string>
#include <vector>

namespace firmlink {

// Full paths of every entry whose name matches "*.bin" without regard to case, folders included,
// as the original platform's search counts them. Empty when the folder cannot be read.
std::vector<std::string> FindBinEntries();

}  // namespace firmlink
