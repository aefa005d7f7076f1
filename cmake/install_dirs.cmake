# Where `cmake --install` puts things, known before the targets are defined: the tools learn
# from it where an installed library lies relative to them.
if(NOT WIN32 AND CMAKE_LIBRARY_ARCHITECTURE AND NOT FEE_INSTALL_LIBDIR_CHOSEN)
    # Debian's multiarch folder, where the Debian package puts the libraries too; chosen once
    # per build tree, so a -DCMAKE_INSTALL_LIBDIR given later still counts.
    set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "libraries" FORCE)
    set(FEE_INSTALL_LIBDIR_CHOSEN ON CACHE INTERNAL "")
endif()
include(GNUInstallDirs)
