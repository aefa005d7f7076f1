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

# Only the 32-bit build decorates __stdcall names (name@bytes).
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
    set(FEE_DECORATED_EXPORTS TRUE)
else()
    set(FEE_DECORATED_EXPORTS FALSE)
endif()

# fee_write_def(source out keep_decorations): copies a .def file to out, with the @bytes
# decorations of its names kept or stripped. A stripped copy also leaves out the source's ";;"
# comment lines, which describe the decorations, so its comments stay true. CMake reconfigures
# when the source changes.
function(fee_write_def source out keep_decorations)
    file(READ ${source} text)
    if(NOT keep_decorations)
        string(REGEX REPLACE "@[0-9]+( +@)" "\\1" text "${text}")
        string(REGEX REPLACE ";;[^\n]*\n" "" text "${text}")
    endif()
    file(WRITE ${out} "${text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()

# A Windows DLL exported through a .def file: on i686 the .def carries the __stdcall
# decorations (name@bytes) and the linker strips them from the export table; on x86_64 there is
# no decoration, so a stripped copy of the same file is used. The import library is made from
# the .def the DLL is linked with (on i686 the decorated one, so a C host declaring the
# functions __stdcall links against it). The stripped copy is the one shipped.
function(fee_windows_exports target def_source dll_name)
    get_filename_component(def_name ${def_source} NAME)
    set(def_out ${CMAKE_CURRENT_BINARY_DIR}/${def_name})
    fee_write_def(${def_source} ${def_out} FALSE)
    if(FEE_DECORATED_EXPORTS)
        set(link_def ${def_source})
        target_link_options(${target} PRIVATE -Wl,--kill-at)
    else()
        set(link_def ${def_out})
    endif()
    target_sources(${target} PRIVATE ${link_def})
    set(implib ${CMAKE_CURRENT_BINARY_DIR}/${dll_name}.lib)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_DLLTOOL} -d ${link_def} -D ${dll_name}.dll -l ${implib} -k
        BYPRODUCTS ${implib}
        VERBATIM)
    set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${dll_name}
        FEE_IMPLIB ${implib})
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
    fee_dist(${target})
    fee_dist_file(${target} ${def_out})
    fee_dist_file(${target} ${implib})
endfunction()
