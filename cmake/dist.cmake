# Copies a deliverable into the build tree's dist/ folder after it is built: the files a host
# takes, laid out as they ship, and nothing written into the sources.
set(DIST_DIR ${CMAKE_BINARY_DIR}/dist)

function(fee_dist target)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory ${DIST_DIR}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${target}> ${DIST_DIR}/
        VERBATIM)
endfunction()

# fee_dist_file(target file [name]): ships file beside the target, optionally renamed.
function(fee_dist_file target file)
    if(ARGC GREATER 2)
        set(dest ${DIST_DIR}/${ARGV2})
    else()
        set(dest ${DIST_DIR}/)
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory ${DIST_DIR}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${dest}
        VERBATIM)
endfunction()

# fee_windows_exports(target template table dll_name): a Windows DLL exported through a .def
# file written from an export table (cmake/def_files.cmake). On i686 the .def the DLL links
# with carries the __stdcall decorations (name@bytes) and the linker strips them from the
# export table; on x86_64 there is no decoration. The import library is made from the .def the
# DLL is linked with (on i686 the decorated one, so a C host declaring the functions __stdcall
# links against it). The undecorated .def is the one shipped.
#
# The import library is written by llvm-dlltool, in the short import format a Visual C++ link
# reads: GNU dlltool's members are full objects without the safe-exception-handler mark, which
# a 32-bit link with /SAFESEH (Visual C++'s default) refuses, and they are named after the
# build folder. Every member of this one is named after the DLL, and MinGW's ld reads it too.
find_program(FEE_LLVM_DLLTOOL llvm-dlltool REQUIRED)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
    set(fee_implib_machine i386)
else()
    set(fee_implib_machine i386:x86-64)
endif()

function(fee_windows_exports target template table dll_name)
    get_filename_component(def_name ${template} NAME_WLE)
    set(def_out ${CMAKE_CURRENT_BINARY_DIR}/${def_name})
    fee_export_def(${template} ${table} ${def_out} FALSE)
    if(FEE_DECORATED_EXPORTS)
        set(link_def ${CMAKE_CURRENT_BINARY_DIR}/decorated/${def_name})
        fee_export_def(${template} ${table} ${link_def} TRUE)
        target_link_options(${target} PRIVATE -Wl,--kill-at)
    else()
        set(link_def ${def_out})
    endif()
    target_sources(${target} PRIVATE ${link_def})
    set(implib ${CMAKE_CURRENT_BINARY_DIR}/${dll_name}.lib)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${FEE_LLVM_DLLTOOL} -m ${fee_implib_machine} -d ${link_def} -D ${dll_name}.dll
            -l ${implib} -k
        BYPRODUCTS ${implib}
        VERBATIM)
    set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${dll_name}
        FEE_IMPLIB ${implib})
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
    fee_dist(${target})
    fee_dist_file(${target} ${def_out})
    fee_dist_file(${target} ${implib})
endfunction()
