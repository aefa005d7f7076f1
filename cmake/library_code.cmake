# How the code of the shipped libraries is compiled: no C++ exceptions and no run-time type
# information. Nothing in them throws or asks for a type at run time, and with either the
# static C++ runtime would bring its unwinder, exception objects and demangler into each DLL.
# The object libraries that make the shipped libraries and their static cores link this.
add_library(fee_library_code INTERFACE)
target_compile_options(fee_library_code INTERFACE -fno-exceptions -fno-rtti)

# fee_link_map(target): the linker's map of a shipped library beside it, <output name>.link.map,
# naming every archive member the link pulled in and the symbol that asked for it.
function(fee_link_map target)
    target_link_options(${target} PRIVATE
        -Wl,-Map=$<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_BASE_NAME:${target}>.link.map)
endfunction()
