# Who may include whom, said by the build: a library's usage requirements carry an include root
# of its own under the build tree, holding links to its own folder (or to its own headers, where
# a folder holds more than one library) and nothing else. A target that does not link a module
# finds none of its headers, and the includes keep their spelling from the top of the tree
# ("controller/frame.h"). The debug information and __FILE__ name a header reached through a
# root from the top of the tree, as before (a prefix map for each root, after the tree's own).
# tests/layers/check_includes.py holds the same arrows as a table.

# fee_include_root(target scope path...): the root of target, holding each path (a folder or a
# file, from the top of the source tree), given to target with scope (PUBLIC, PRIVATE or
# INTERFACE). Written anew at each configure, so a path dropped from the list goes too.
function(fee_include_root target scope)
    set(root ${PROJECT_BINARY_DIR}/include_roots/${target})
    file(REMOVE_RECURSE ${root})
    foreach(path IN LISTS ARGN)
        if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${path})
            message(FATAL_ERROR "fee_include_root(${target}): no ${path} in the source tree")
        endif()
        get_filename_component(parent ${root}/${path} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC COPY_ON_ERROR)
    endforeach()
    target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${root}>)
    target_compile_options(${target} ${scope}
        $<BUILD_INTERFACE:$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${root}/=>>)
endfunction()

# fee_own_headers(out target extra...): the headers of target's own sources (x.h beside x.cpp,
# x_posix.cpp or x_win32.cpp, and any header it lists), with the extra ones, from the top of the
# source tree: for a library that shares its folder with another.
function(fee_own_headers out target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
    set(headers ${ARGN})
    foreach(source IN LISTS sources)
        if(IS_ABSOLUTE ${source})
            continue()  # written by the build
        endif()
        string(REGEX REPLACE "(_posix|_win32)?\\.(cpp|h)$" ".h" header ${source})
        if(EXISTS ${dir}/${header})
            list(APPEND headers ${folder}/${header})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES headers)
    set(${out} ${headers} PARENT_SCOPE)
endfunction()
