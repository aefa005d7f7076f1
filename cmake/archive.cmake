# The release archive of this build: the dist/ folder as a host developer takes it (libraries
# stripped, their debug symbols in an archive of their own), the examples, the documents and a
# MANIFEST of every file's SHA-256. `cmake --build --preset P --target archive` writes
# release/ventrix-tagwell-<version>-<platform>.(zip|tar.gz) and its -symbols twin.
if(FEE_TARGET STREQUAL "linux")
    set(FEE_ARCHIVE_PLATFORM linux-${CMAKE_SYSTEM_PROCESSOR})
    set(archive_format tar.gz)
elseif(FEE_TARGET MATCHES "^windows-")
    set(FEE_ARCHIVE_PLATFORM ${FEE_TARGET})
    set(archive_format zip)
else()
    return()  # a sanitizer or other private build ships nothing
endif()

set(FEE_ARCHIVE_NAME ventrix-tagwell-${PROJECT_VERSION}-${FEE_ARCHIVE_PLATFORM})
set(FEE_RELEASE_DIR ${CMAKE_BINARY_DIR}/release)
set(archive_file ${FEE_RELEASE_DIR}/${FEE_ARCHIVE_NAME}.${archive_format})

add_custom_target(archive
    COMMAND ${CMAKE_COMMAND}
        -D NAME=${FEE_ARCHIVE_NAME}
        -D FORMAT=${archive_format}
        -D DIST=${DIST_DIR}
        -D SOURCE=${PROJECT_SOURCE_DIR}
        -D OUT=${FEE_RELEASE_DIR}
        -D OBJCOPY=${CMAKE_OBJCOPY}
        -D EXAMPLE_HOST=$<TARGET_FILE:fee_host_c>
        -P ${PROJECT_SOURCE_DIR}/cmake/make_archive.cmake
    BYPRODUCTS ${archive_file}
    COMMENT "Packing ${FEE_ARCHIVE_NAME}.${archive_format}"
    VERBATIM)
set(archive_inputs ventrix tagwell simreader ventrix-cli tagwell-cli fee-bench fee_host_c)
if(TARGET ventrix-sim)
    list(APPEND archive_inputs ventrix-sim)
endif()
add_dependencies(archive ${archive_inputs})
