# The .def files and the vendor call rows are written at configure time from data files: an
# export table (controller/ventrix_exports.txt, reader/tagwell_exports.txt: name, bytes,
# ordinal) or the vendor call table (reader/vendor_calls.txt). In both, '#' starts a comment
# line and fields are separated by blanks. CMake reconfigures when a table changes.

# Only the 32-bit build decorates __stdcall names (name@bytes).
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
    set(FEE_DECORATED_EXPORTS TRUE)
else()
    set(FEE_DECORATED_EXPORTS FALSE)
endif()

set(FEE_VENDOR_CALLS ${CMAKE_CURRENT_LIST_DIR}/../reader/vendor_calls.txt)

# fee_table_rows(table out_var): the table's rows, each with its fields joined by '|'.
function(fee_table_rows table out_var)
    file(STRINGS ${table} lines)
    set(rows "")
    foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        if(line STREQUAL "" OR line MATCHES "^#")
            continue()
        endif()
        separate_arguments(fields UNIX_COMMAND "${line}")
        list(JOIN fields "|" row)
        list(APPEND rows "${row}")
    endforeach()
    if(NOT rows)
        message(FATAL_ERROR "no rows in ${table}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
    set(${out_var} "${rows}" PARENT_SCOPE)
endfunction()

# fee_def_lines(table decorated name bytes ordinal prefix suffix out_var): one EXPORTS line a
# row of the table, "    <prefix><name>[@<bytes>] @<ordinal><suffix>", with the @bytes
# decoration when decorated; name, bytes and ordinal say which field of a row holds each.
function(fee_def_lines table decorated name_at bytes_at ordinal_at prefix suffix out_var)
    fee_table_rows(${table} rows)
    set(lines "")
    foreach(row IN LISTS rows)
        string(REPLACE "|" ";" f "${row}")
        list(GET f ${name_at} name)
        list(GET f ${bytes_at} bytes)
        list(GET f ${ordinal_at} ordinal)
        set(name "${prefix}${name}")
        if(decorated)
            set(name "${name}@${bytes}")
        endif()
        list(APPEND lines "    ${name} @${ordinal}${suffix}")
    endforeach()
    list(JOIN lines "\n" text)
    set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# fee_export_def(template table out decorated): template with @EXPORTS@ replaced by the
# table's exports (name, bytes, ordinal).
function(fee_export_def template table out decorated)
    fee_def_lines(${table} ${decorated} 0 1 2 "" "" EXPORTS)
    configure_file(${template} ${out} @ONLY)
endfunction()

# fee_vendor_def(template out decorated): template with @VENDOR_CALLS@ replaced by one line a
# vendor call, "vendor_<name>[@bytes] @<ordinal> NONAME".
function(fee_vendor_def template out decorated)
    fee_def_lines(${FEE_VENDOR_CALLS} ${decorated} 1 3 0 "vendor_" " NONAME" VENDOR_CALLS)
    configure_file(${template} ${out} @ONLY)
endfunction()

# fee_vendor_call_rows(out): the rows of kVendorCalls as C++ initialisers, for
# reader/vendor_calls.h to include.
function(fee_vendor_call_rows out)
    fee_table_rows(${FEE_VENDOR_CALLS} rows)
    set(text "// Written by cmake/def_files.cmake from reader/vendor_calls.txt.\n")
    foreach(row IN LISTS rows)
        string(REPLACE "|" ";" f "${row}")
        list(GET f 0 ordinal)
        list(GET f 1 name)
        list(GET f 2 label)
        list(GET f 3 bytes)
        list(SUBLIST f 4 -1 args)
        set(names "")
        foreach(arg IN LISTS args)
            list(APPEND names "\"${arg}\"")
        endforeach()
        list(LENGTH names count)
        while(count LESS 3)
            list(APPEND names "{}")
            math(EXPR count "${count} + 1")
        endwhile()
        list(JOIN names ", " arg_text)
        string(APPEND text "{${ordinal}, \"${name}\", \"${label}\", ${bytes}, {${arg_text}}},\n")
    endforeach()
    file(CONFIGURE OUTPUT ${out} CONTENT "${text}")
endfunction()

# fee_export_names(table out): one line "VENTRIX_EXPORT(<name>)" a row of an export table, for a
# test that links the static core to take each export's address by the name its row gives it.
function(fee_export_names table out)
    fee_table_rows(${table} rows)
    get_filename_component(source ${table} NAME)
    set(text "// Written by cmake/def_files.cmake from ${source}.\n")
    foreach(row IN LISTS rows)
        string(REPLACE "|" ";" f "${row}")
        list(GET f 0 name)
        string(APPEND text "VENTRIX_EXPORT(${name})\n")
    endforeach()
    file(CONFIGURE OUTPUT ${out} CONTENT "${text}")
endfunction()
