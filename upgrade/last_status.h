// The last-status sentence that ends every transfer.
#pragma once

#include <string>

#include "link/link_state.h"

namespace firmlink {

// Names the serial number, the verb (upgraded or downgraded), success or failure, and the old
// and new versions, with the blanks and quotes exactly as shown to the user.
std::string LastStatusSentence(const LinkState& link, bool succeeded);

}  // namespace firmlink
