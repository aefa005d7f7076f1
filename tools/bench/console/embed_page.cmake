# Writes a C++ header that holds the console's page files as string literals, so the program
# serves its page with nothing beside it.
#   cmake -DOUT=header -DFILES="path|type|file;..." -P embed_page.cmake
set(body "")
set(count 0)
foreach(entry IN LISTS FILES)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 url)
    list(GET parts 1 type)
    list(GET parts 2 file)
    set(type "text/${type}; charset=utf-8")
    file(READ ${file} text)
    string(FIND "${text}" ")PAGE\"" clash)
    if(NOT clash EQUAL -1)
        message(FATAL_ERROR "${file} holds the literal's closing delimiter")
    endif()
    string(APPEND body "        {\"${url}\", \"${type}\", R\"PAGE(${text})PAGE\"},\n")
    math(EXPR count "${count} + 1")
endforeach()
file(WRITE ${OUT}.tmp "// Generated from tools/bench/console/page by embed_page.cmake; do not edit.
#pragma once

#include <array>
#include <span>

namespace fee_bench::console {

struct PageFile {
    const char* path;
    const char* type;
    const char* text;
};

inline std::span<const PageFile> page_files() {
    static constexpr std::array<PageFile, ${count}> kFiles{{
${body}    }};
    return kFiles;
}

}  // namespace fee_bench::console
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
