// Scheduling hints for the calling thread, for threads whose every wake-up is a step that someone
// is waiting for. A hint the system does not offer is left out; none changes a priority.
#pragma once

namespace firmlink::platform {

// Asks the scheduler to run the calling thread soon after it wakes rather than at the end of a
// busy neighbour's time slice, in return for shorter turns at the same share of the processor.
void PreferPromptWakeups();

}  // namespace firmlink::platform
