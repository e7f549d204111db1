# Our own code builds without warnings. CI and scripts/run-tests turn them into errors
# (VN_WERROR=ON); packagers' builds with their own flags only see them.
option(VN_WERROR "Treat compiler warnings as errors" OFF)
add_compile_options(-Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(VN_WERROR)
    add_compile_options(-Werror)
endif()
