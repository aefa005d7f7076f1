# The reader maker's calls are listed once, in reader/vendor_calls.h. fee_vendor_def(template
# out) writes template to out with @VENDOR_CALLS@ replaced by one .def line per call:
# "vendor_<name>@<bytes> @<ordinal> NONAME", the form fee_write_def then takes.
set(FEE_VENDOR_CALLS_HEADER ${CMAKE_CURRENT_LIST_DIR}/../reader/vendor_calls.h)

function(fee_vendor_def template out)
    set(row_pattern "^    {([0-9]+), \"([a-z_]+)\", \"[^\"]*\", ([0-9]+), ")
    file(STRINGS ${FEE_VENDOR_CALLS_HEADER} rows REGEX "${row_pattern}")
    set(VENDOR_CALLS "")
    foreach(row IN LISTS rows)
        string(REGEX MATCH "${row_pattern}" _ "${row}")
        string(APPEND VENDOR_CALLS
            "    vendor_${CMAKE_MATCH_2}@${CMAKE_MATCH_3} @${CMAKE_MATCH_1} NONAME\n")
    endforeach()
    list(LENGTH rows count)
    if(count EQUAL 0)
        message(FATAL_ERROR "no vendor calls found in ${FEE_VENDOR_CALLS_HEADER}")
    endif()
    string(REGEX REPLACE "\n$" "" VENDOR_CALLS "${VENDOR_CALLS}")
    configure_file(${template} ${out} @ONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${FEE_VENDOR_CALLS_HEADER})
endfunction()
