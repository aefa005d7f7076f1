# The version resource every Windows DLL and program carries, written from the project's one
# version. A resource adds no export and no import.
set(FEE_PRODUCT_NAME "Ventrix and Tagwell device libraries")
# The project's own line for LegalCopyright, the same in every resource.
set(FEE_LEGAL_COPYRIGHT "Copyright (C) 2026 the maintainers of the Ventrix and Tagwell device libraries")

# fee_version_info(target description): gives target a VERSIONINFO (nothing outside Windows).
function(fee_version_info target description)
    if(NOT WIN32)
        return()
    endif()
    get_target_property(type ${target} TYPE)
    get_target_property(output_name ${target} OUTPUT_NAME)
    if(NOT output_name)
        set(output_name ${target})
    endif()
    if(type STREQUAL "SHARED_LIBRARY")
        set(FEE_RC_FILE_TYPE VFT_DLL)
        set(FEE_RC_FILE_NAME ${output_name}.dll)
    else()
        set(FEE_RC_FILE_TYPE VFT_APP)
        set(FEE_RC_FILE_NAME ${output_name}.exe)
    endif()
    set(FEE_RC_INTERNAL_NAME ${output_name})
    set(FEE_RC_DESCRIPTION "${description}")
    set(FEE_RC_VERSION_COMMAS
        "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version_info.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
endfunction()
