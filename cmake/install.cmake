# `cmake --install`: the libraries, headers and import libraries under a prefix, with a CMake
# package for each library (find_package(Ventrix), find_package(Tagwell)) and, on Linux, a
# pkg-config file. The simulated reader goes apart, as in dist/, so it never passes for the
# reader's own library; the tools go beside the DLLs on Windows, where they look for them.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(fee_sim_dir ${CMAKE_INSTALL_LIBDIR}/ventrix-tagwell/sim)
if(WIN32)
    set(fee_sim_dir ${CMAKE_INSTALL_BINDIR}/sim)
endif()

# fee_install_package(Name target description)
function(fee_install_package name target description)
    string(TOLOWER ${name} lower)
    set(FEE_PKG ${name})
    set(FEE_PKG_LOWER ${lower})
    set(FEE_PKG_DESCRIPTION "${description}")
    set(FEE_PKG_LINK_NOTE "")
    if(WIN32)
        install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION ${CMAKE_INSTALL_BINDIR})
        install(FILES ${DIST_DIR}/${name}.lib ${DIST_DIR}/${lower}.def
            DESTINATION ${CMAKE_INSTALL_LIBDIR})
        set(FEE_PKG_LOCATION ${CMAKE_INSTALL_BINDIR}/${name}.dll)
        set(FEE_PKG_EXTRA "IMPORTED_IMPLIB \"\${_fee_prefix}/${CMAKE_INSTALL_LIBDIR}/${name}.lib\"")
    else()
        install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION ${CMAKE_INSTALL_LIBDIR})
        set(FEE_PKG_LOCATION ${CMAKE_INSTALL_LIBDIR}/lib${lower}.so)
        set(FEE_PKG_EXTRA "IMPORTED_SONAME lib${lower}.so")
        set(pc ${CMAKE_CURRENT_BINARY_DIR}/package/${lower}.pc)
        configure_file(${PROJECT_SOURCE_DIR}/cmake/package_config.pc.in ${pc} @ONLY)
        install(FILES ${pc} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
    endif()
    if(name STREQUAL "Tagwell" AND NOT WIN32)
        # libtagwell.so needs a libmwrf32.so to link against: the reader's own when it is on
        # the system, else the simulated one installed apart (linking only; what runs is
        # whichever the loader finds).
        set(FEE_PKG_LINK_NOTE "    set_property(TARGET Tagwell::Tagwell APPEND PROPERTY
        INTERFACE_LINK_OPTIONS \"LINKER:-rpath-link,\${_fee_prefix}/${fee_sim_dir}\")")
    endif()
    set(config ${CMAKE_CURRENT_BINARY_DIR}/package/${name}Config.cmake)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/package_config.cmake.in ${config} @ONLY)
    write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/package/${name}ConfigVersion.cmake
        VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
    install(FILES ${config} ${CMAKE_CURRENT_BINARY_DIR}/package/${name}ConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/${name})
endfunction()

if(FEE_TARGET MATCHES "^(linux|windows-x86|windows-x64)$")
    fee_install_package(Ventrix ventrix "Ventrix controller unit library (serial line)")
    fee_install_package(Tagwell tagwell "Tagwell MIFARE Classic card reader library")
    install(FILES ${PROJECT_SOURCE_DIR}/controller/ventrix.h ${PROJECT_SOURCE_DIR}/reader/tagwell.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
    install(PROGRAMS $<TARGET_FILE:simreader> DESTINATION ${fee_sim_dir})
    install(FILES ${PROJECT_SOURCE_DIR}/sim/reader/simreader_control.h DESTINATION ${fee_sim_dir})
    if(WIN32)
        install(PROGRAMS $<TARGET_FILE:ventrix-cli> $<TARGET_FILE:tagwell-cli>
            $<TARGET_FILE:fee-bench> DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
    install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/ventrix-tagwell)
endif()
