# Warnings for the project's own targets; third-party headers come in as SYSTEM.
add_library(ohmlet_warnings INTERFACE)
target_compile_options(ohmlet_warnings INTERFACE -Wall -Wextra -Wpedantic -Werror)
