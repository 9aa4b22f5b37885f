# Our targets link firmlink_warnings; third-party code is not built with -Werror. Warnings become
# errors only where asked (the presets, and so CI): a packager's or user's build with other
# compilers or flags shows them and goes on.
option(FIRMLINK_WERROR "Treat warnings in Firmlink's own code as errors" OFF)
add_library(firmlink_warnings INTERFACE)
target_compile_options(firmlink_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast
  -Wnon-virtual-dtor $<$<BOOL:${FIRMLINK_WERROR}>:-Werror>)
