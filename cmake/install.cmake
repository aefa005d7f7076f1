# `cmake --install`: the libraries, headers and import libraries under a prefix, with a CMake
# package for each library (find_package(Ventrix), find_package(Tagwell)) and, on Linux, a
# pkg-config file. The simulated reader goes apart, as in dist/, so it never passes for the
# reader's own library. The tools go beside the DLLs on Windows, where they look for them; on
# Linux they look in the library folder too (tools/CMakeLists.txt).
include(CMakePackageConfigHelpers)

set(fee_sim_dir ${CMAKE_INSTALL_LIBDIR}/ventrix-tagwell/sim)
if(WIN32)
    set(fee_sim_dir ${CMAKE_INSTALL_BINDIR}/sim)
endif()

# fee_package_config(Name dir up include location extra sim_dir): writes NameConfig.cmake and
# NameConfigVersion.cmake into dir, for files that lie `up` below the top of their tree: the
# header folder, the library and the extra properties are given relative to that top.
function(fee_package_config name dir up include location extra sim_dir)
    set(FEE_PKG ${name})
    string(TOLOWER ${name} FEE_PKG_LOWER)
    set(FEE_PKG_UP ${up})
    set(FEE_PKG_INCLUDE "\${_fee_prefix}")
    if(NOT include STREQUAL ".")
        string(APPEND FEE_PKG_INCLUDE "/${include}")
    endif()
    set(FEE_PKG_LOCATION ${location})
    set(FEE_PKG_EXTRA "${extra}")
    set(FEE_PKG_LINK_NOTE "")
    if(name STREQUAL "Tagwell" AND NOT WIN32)
        # libtagwell.so needs a libmwrf32.so to link against: the reader's own when it is on
        # the system, else the simulated one kept apart (linking only; what runs is whichever
        # the loader finds).
        set(FEE_PKG_LINK_NOTE "    set_property(TARGET Tagwell::Tagwell APPEND PROPERTY
        INTERFACE_LINK_OPTIONS \"LINKER:-rpath-link,\${_fee_prefix}/${sim_dir}\")")
    endif()
    configure_file(${PROJECT_SOURCE_DIR}/cmake/package_config.cmake.in ${dir}/${name}Config.cmake
        @ONLY)
    write_basic_package_version_file(${dir}/${name}ConfigVersion.cmake
        VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
endfunction()

# fee_install_package(Name target description): the library's files under the install prefix,
# its CMake package for that layout (lib/cmake/Name) and, on Linux, its pkg-config file; and
# the same CMake package for the release archive's flat layout (dist/cmake, found with the
# unpacked folder on CMAKE_PREFIX_PATH).
function(fee_install_package name target description)
    string(TOLOWER ${name} lower)
    set(FEE_PKG_LOWER ${lower})
    set(FEE_PKG_DESCRIPTION "${description}")
    # The files find the prefix from where they lie, so the prefix can move.
    file(RELATIVE_PATH up /p/${CMAKE_INSTALL_LIBDIR}/cmake/${name} /p)
    file(RELATIVE_PATH FEE_PC_UP /p/${CMAKE_INSTALL_LIBDIR}/pkgconfig /p)
    if(WIN32)
        install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION ${CMAKE_INSTALL_BINDIR})
        install(FILES ${DIST_DIR}/${name}.lib ${DIST_DIR}/${lower}.def
            DESTINATION ${CMAKE_INSTALL_LIBDIR})
        set(file ${name}.dll)
        set(location ${CMAKE_INSTALL_BINDIR}/${file})
        set(implib "IMPORTED_IMPLIB \"\${_fee_prefix}/%DIR%${name}.lib\"")
        string(REPLACE "%DIR%" "${CMAKE_INSTALL_LIBDIR}/" extra "${implib}")
        string(REPLACE "%DIR%" "" archive_extra "${implib}")
    else()
        install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
        set(file lib${lower}.so)
        set(location ${CMAKE_INSTALL_LIBDIR}/${file})
        set(extra "IMPORTED_SONAME lib${lower}.so")
        set(archive_extra "${extra}")
        set(pc ${CMAKE_CURRENT_BINARY_DIR}/package/${lower}.pc)
        configure_file(${PROJECT_SOURCE_DIR}/cmake/package_config.pc.in ${pc} @ONLY)
        install(FILES ${pc} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
    endif()
    set(package ${CMAKE_CURRENT_BINARY_DIR}/package)
    fee_package_config(${name} ${package} ${up} ${CMAKE_INSTALL_INCLUDEDIR} ${location}
        "${extra}" ${fee_sim_dir})
    install(FILES ${package}/${name}Config.cmake ${package}/${name}ConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/${name})
    fee_package_config(${name} ${DIST_DIR}/cmake .. . ${file} "${archive_extra}" sim)
endfunction()

if(FEE_TARGET MATCHES "^(linux|windows-x86|windows-x64)$")
    fee_install_package(Ventrix ventrix "Ventrix controller unit library (serial line)")
    fee_install_package(Tagwell tagwell "Tagwell MIFARE Classic card reader library")
    install(FILES ${PROJECT_SOURCE_DIR}/controller/ventrix.h ${PROJECT_SOURCE_DIR}/reader/tagwell.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
    if(WIN32)
        install(PROGRAMS $<TARGET_FILE:simreader> DESTINATION ${fee_sim_dir})
    else()
        install(TARGETS simreader LIBRARY DESTINATION ${fee_sim_dir})
    endif()
    install(FILES ${PROJECT_SOURCE_DIR}/sim/reader/simreader_control.h DESTINATION ${fee_sim_dir})
    install(TARGETS ventrix-cli tagwell-cli fee-bench RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    if(TARGET ventrix-sim)
        install(TARGETS ventrix-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
    # The documents with the examples they link to, as in the archive.
    include(${PROJECT_SOURCE_DIR}/cmake/shipped_docs.cmake)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/ventrix-tagwell/examples
        PATTERN CMakeLists.txt EXCLUDE PATTERN __pycache__ EXCLUDE)
    foreach(doc IN LISTS FEE_SHIPPED_DOCS)
        get_filename_component(doc_dir ${doc} DIRECTORY)
        install(FILES ${PROJECT_SOURCE_DIR}/${doc}
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/ventrix-tagwell/${doc_dir})
    endforeach()
endif()

# Installing (and packing the Debian package) builds only what it installs, not every test.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# A Debian package of the native build, made from the same install rules
# (`cpack --config CPackConfig.cmake` in the build tree; scripts/release.sh does it).
if(FEE_TARGET STREQUAL "linux")
    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGE_NAME ventrix-tagwell)
    set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
        "Controller unit and card reader libraries, with their tools and simulators")
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Fee devices team <fee-devices@localhost>")
    set(CPACK_DEBIAN_PACKAGE_SECTION libs)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_STRIP_FILES ON)
    set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/release)
    include(CPack)
endif()
