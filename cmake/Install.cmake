# What an installation holds: the program, and on Linux desktops its desktop
# entry, its icon in every size, the manual pages of doc/ (compressed, as
# Debian keeps them) and a short note on serial access and comm.set.
# hygrobench-cli brings its own rule beside its target.
include(GNUInstallDirs)

install(TARGETS hygrobench RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(UNIX AND NOT APPLE)
    set(HB_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

    install(FILES ${HB_PACKAGING_DIR}/hygrobench.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${HB_PACKAGING_DIR}/icons/hygrobench.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    foreach(size 16 22 24 32 48 64 128 256)
        install(FILES ${HB_PACKAGING_DIR}/icons/hygrobench-${size}.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
                RENAME hygrobench.png)
    endforeach()
    install(FILES ${HB_PACKAGING_DIR}/README.Debian DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/hygrobench)

    file(GLOB HB_MAN_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/*.1)
    set(HB_MAN_GZ)
    foreach(page ${HB_MAN_PAGES})
        get_filename_component(name ${page} NAME)
        set(gz ${PROJECT_BINARY_DIR}/man/${name}.gz)
        add_custom_command(OUTPUT ${gz}
                           COMMAND ${CMAKE_COMMAND} -E copy ${page} ${PROJECT_BINARY_DIR}/man/${name}
                           COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/man/${name}
                           DEPENDS ${page} VERBATIM)
        list(APPEND HB_MAN_GZ ${gz})
    endforeach()
    if(HB_MAN_GZ)
        add_custom_target(hygrobench_man ALL DEPENDS ${HB_MAN_GZ})
        install(FILES ${HB_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
endif()
