# What `cmake --install` installs besides the hosts (toolkits/*/CMakeLists.txt
# install their own), and the Debian package CPack makes of it all.
if(WIN32)
    return()
endif()

install(TARGETS xwdkernel LIBRARY DESTINATION ${XWD_INSTALL_LIBDIR})
install(TARGETS xwdfilter LIBRARY DESTINATION ${XWD_INSTALL_FILTERDIR})
install(FILES ${PROJECT_SOURCE_DIR}/filter/boundary/host_api.h
              ${PROJECT_SOURCE_DIR}/kernel/xwd_kernel.h
        DESTINATION ${XWD_INSTALL_INCLUDEDIR})

# A pkg-config file that finds its prefix from where it lies, so a prefix
# can be moved.
xwd_relative_path(XWD_PC_TO_PREFIX ${XWD_INSTALL_LIBDIR}/pkgconfig .)
configure_file(${CMAKE_CURRENT_LIST_DIR}/xwd-filter.pc.in ${PROJECT_BINARY_DIR}/xwd-filter.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/xwd-filter.pc DESTINATION ${XWD_INSTALL_LIBDIR}/pkgconfig)

if(TARGET xwdconv)
    xwd_install_rpath(xwdconv ${CMAKE_INSTALL_BINDIR})
    install(TARGETS xwdconv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/docs/xwdconv.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
if(TARGET xwdhost)
    # An installed xwdconv finds the plug-in where the installation put it.
    xwd_filter_from(XWD_FILTER_FROM_BINDIR ${CMAKE_INSTALL_BINDIR})
    target_compile_definitions(xwdhost PRIVATE XWD_FILTER_FROM_PROGRAM="${XWD_FILTER_FROM_BINDIR}")
endif()

# ---- The Debian package ----
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME xwd-filter)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "xwd-filter maintainers <xwd-filter@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "X Window Dump (XWD) images in GTK, Qt and Python programs, and the xwdconv tool")
set(CPACK_PACKAGE_DESCRIPTION
    "The XWD filter plug-in with a gdk-pixbuf loader (eog, file-manager thumbnails), a Qt 6 image format plug-in, a Pillow plug-in (pillow_xwd) and xwdconv, which converts XWD files to and from PNG and PNM.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Pillow plug-in is Python and finds its library by path: its needs are
# not shared-library ones.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3, python3-pil")
# The loader cache tells gdk-pixbuf which loader reads which files: add
# the XWD loader to it on install, take it out on removal.
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/postinst.in ${PROJECT_BINARY_DIR}/debian/postinst @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/postrm.in ${PROJECT_BINARY_DIR}/debian/postrm @ONLY)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_BINARY_DIR}/debian/postinst ${PROJECT_BINARY_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
