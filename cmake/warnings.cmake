# Our targets link firmlink_warnings; third-party code is not built with -Werror.
add_library(firmlink_warnings INTERFACE)
target_compile_options(firmlink_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast
  -Wnon-virtual-dtor -Werror)
