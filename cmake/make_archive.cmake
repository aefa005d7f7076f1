# Script mode (cmake -P), run by the `archive` target: stages one release folder, splits each
# program's and library's debug information off into a -symbols folder, writes the MANIFEST
# and packs both folders. Inputs: NAME, FORMAT (zip or tar.gz), DIST, SOURCE, OUT, OBJCOPY,
# EXAMPLE_HOST (the built C example host).
cmake_minimum_required(VERSION 3.25)

set(stage ${OUT}/stage)
set(top ${stage}/${NAME})
set(symbols_top ${stage}/symbols/${NAME})
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${top} ${symbols_top})

# What a host developer takes: the build's dist/ folder as it is laid out there.
file(COPY ${DIST}/ DESTINATION ${top})
# The examples' sources, the C one built.
file(COPY ${SOURCE}/examples/ DESTINATION ${top}/examples PATTERN CMakeLists.txt EXCLUDE)
get_filename_component(host_ext ${EXAMPLE_HOST} LAST_EXT)
if(NOT host_ext STREQUAL ".exe")
    set(host_ext "")
endif()
file(COPY_FILE ${EXAMPLE_HOST} ${top}/examples/c/fee_host${host_ext})
# It starts where it ships: Windows finds a program's DLLs in its own folder, so the two it
# links lie beside it, as beside any host (stripped below, each with its own debug file).
if(host_ext STREQUAL ".exe")
    file(COPY ${top}/Ventrix.dll ${top}/Tagwell.dll DESTINATION ${top}/examples/c)
endif()
include(${SOURCE}/cmake/shipped_docs.cmake)
foreach(doc IN LISTS FEE_SHIPPED_DOCS)
    get_filename_component(doc_dir ${top}/${doc} DIRECTORY)
    file(MAKE_DIRECTORY ${doc_dir})
    file(COPY_FILE ${SOURCE}/${doc} ${top}/${doc})
endforeach()

# A file is a program or a library when it starts like one (ELF or PE).
function(is_binary path out)
    file(READ ${path} head LIMIT 4 HEX)
    if(head STREQUAL "7f454c46" OR head MATCHES "^4d5a")
        set(${out} TRUE PARENT_SCOPE)
    else()
        set(${out} FALSE PARENT_SCOPE)
    endif()
endfunction()

# Debug information apart: FILE.debug in the symbols folder at the same place, and a
# .gnu_debuglink in the shipped file naming it, so gdb and winedbg find it once the symbols
# archive is unpacked over the release folder. The build tree's run paths go too: a shipped
# file must find nothing there.
file(GLOB_RECURSE files RELATIVE ${top} ${top}/*)
foreach(rel ${files})
    set(path ${top}/${rel})
    is_binary(${path} binary)
    if(NOT binary)
        continue()
    endif()
    get_filename_component(dir ${rel} DIRECTORY)
    get_filename_component(name ${rel} NAME)
    file(MAKE_DIRECTORY ${symbols_top}/${dir})
    set(debug ${symbols_top}/${rel}.debug)
    execute_process(COMMAND ${OBJCOPY} --only-keep-debug ${path} ${debug}
        COMMAND_ERROR_IS_FATAL ANY)
    if(rel MATCHES "\\.so$")
        set(strip --strip-unneeded)  # a shared object keeps its dynamic symbols either way
    else()
        set(strip --strip-all)
    endif()
    execute_process(COMMAND ${OBJCOPY} ${strip} ${path} COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${OBJCOPY} --add-gnu-debuglink=${name}.debug ${path}
        WORKING_DIRECTORY ${symbols_top}/${dir} COMMAND_ERROR_IS_FATAL ANY)
    file(READ ${path} head LIMIT 4 HEX)
    if(head STREQUAL "7f454c46")
        file(RPATH_REMOVE FILE ${path})
    endif()
endforeach()

# MANIFEST: "SHA-256  path" for every other file, in the form sha256sum -c reads. The symbols
# folder's is named apart, so unpacking it over the release keeps the release's.
function(write_manifest root manifest)
    file(GLOB_RECURSE listed RELATIVE ${root} ${root}/*)
    list(SORT listed)
    set(text "")
    foreach(rel ${listed})
        file(SHA256 ${root}/${rel} sum)
        string(APPEND text "${sum}  ${rel}\n")
    endforeach()
    file(WRITE ${root}/${manifest} "${text}")
endfunction()
write_manifest(${top} MANIFEST)
write_manifest(${symbols_top} MANIFEST-symbols)

function(pack dir archive)
    file(REMOVE ${archive})
    if(FORMAT STREQUAL "zip")
        set(how cf ${archive} --format=zip)
    else()
        set(how czf ${archive})
    endif()
    get_filename_component(parent ${dir} DIRECTORY)
    get_filename_component(folder ${dir} NAME)
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar ${how} ${folder}
        WORKING_DIRECTORY ${parent} COMMAND_ERROR_IS_FATAL ANY)
endfunction()
pack(${top} ${OUT}/${NAME}.${FORMAT})
pack(${symbols_top} ${OUT}/${NAME}-symbols.${FORMAT})
message(STATUS "${OUT}/${NAME}.${FORMAT}")
