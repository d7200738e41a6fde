# What `cmake --install` installs besides the hosts (toolkits/*/CMakeLists.txt
# install their own). The Debian packages are built from debian/, which
# splits this installation into one package per use. The kernel and the
# filter are the component "filter", for a test that installs one host alone
# beside them (cmake --install --component).
if(WIN32)
    return()
endif()

install(TARGETS xwdkernel LIBRARY DESTINATION ${XWD_INSTALL_LIBDIR} COMPONENT filter)
install(TARGETS xwdfilter LIBRARY DESTINATION ${XWD_INSTALL_FILTERDIR} COMPONENT filter)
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
