# Where `cmake --install` puts each part, relative to the prefix, in
# Debian's multiarch layout whatever the prefix:
#   bin/xwdconv
#   lib/<multiarch>/libxwdkernel.so.1          the kernel services hosts link
#   lib/<multiarch>/xwd-filter/libxwdfilter.so the filter plug-in
#   lib/<multiarch>/gdk-pixbuf-2.0/2.10.0/loaders/libpixbufloader-xwd.so
#   lib/<multiarch>/qt6/plugins/imageformats/libqxwd.so
#   lib/python3/dist-packages/pillow_xwd/
#   include/xwd-filter/, lib/<multiarch>/pkgconfig/xwd-filter.pc
#   share/thumbnailers/xwd.thumbnailer, share/man/man1/xwdconv.1
# Every installed program and plug-in finds the others by paths relative
# to itself, so a prefix works wherever it is put.
include(GNUInstallDirs)
if(CMAKE_LIBRARY_ARCHITECTURE)
    set(XWD_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE})
else()
    set(XWD_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR})
endif()
set(XWD_INSTALL_FILTERDIR ${XWD_INSTALL_LIBDIR}/xwd-filter)
set(XWD_INSTALL_PIXBUF_LOADERDIR ${XWD_INSTALL_LIBDIR}/gdk-pixbuf-2.0/2.10.0/loaders)
set(XWD_INSTALL_QT_PLUGINDIR ${XWD_INSTALL_LIBDIR}/qt6/plugins/imageformats)
set(XWD_INSTALL_PYTHONDIR lib/python3/dist-packages)
set(XWD_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/xwd-filter)

# xwd_relative_path(VAR FROM_DIR TO): TO (a path under the prefix) as seen
# from FROM_DIR (a folder under the prefix).
function(xwd_relative_path var from_dir to)
    file(RELATIVE_PATH relative /prefix/${from_dir} /prefix/${to})
    string(REGEX REPLACE "/$" "" relative "${relative}")
    set(${var} ${relative} PARENT_SCOPE)
endfunction()

# xwd_install_rpath(TARGET FROM_DIR): TARGET, installed in FROM_DIR, finds
# libxwdkernel by a path relative to itself.
function(xwd_install_rpath target from_dir)
    xwd_relative_path(to_libdir ${from_dir} ${XWD_INSTALL_LIBDIR})
    if(to_libdir STREQUAL "")
        set(to_libdir .)
    endif()
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${to_libdir}")
endfunction()

# xwd_filter_from(VAR FROM_DIR): the filter plug-in as seen from FROM_DIR.
function(xwd_filter_from var from_dir)
    xwd_relative_path(relative ${from_dir} ${XWD_INSTALL_FILTERDIR}/libxwdfilter.so)
    set(${var} ${relative} PARENT_SCOPE)
endfunction()
