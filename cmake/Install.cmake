# What an installation holds: both programs and their modules (in a private
# folder under the library folder on Linux, beside the programs elsewhere: see
# src/CMakeLists.txt), and on Linux desktops the desktop
# entry, the icon in every size, the manual pages of doc/ and the documents
# Debian asks for (compressed, as Debian keeps them): README.Debian, the
# copyright, the changelog, lintian's override and the batch example.
install(TARGETS hygrobench hygrobench-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS hygrobench-net hygrobench-trend LIBRARY DESTINATION ${HB_MODULE_INSTALL_DIR}
        RUNTIME DESTINATION ${HB_MODULE_INSTALL_DIR})

if(UNIX AND NOT APPLE)
    set(HB_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
    set(HB_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/hygrobench)

    # A stripped installation (cpack, cmake --install --strip) also loses the
    # compiler's notes, which nothing at run time reads.
    foreach(file ${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:hygrobench>
                 ${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:hygrobench-cli>
                 ${HB_MODULE_INSTALL_DIR}/$<TARGET_FILE_NAME:hygrobench-net>
                 ${HB_MODULE_INSTALL_DIR}/$<TARGET_FILE_NAME:hygrobench-trend>)
        install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${file}\"
                    COMMAND_ERROR_IS_FATAL ANY)
endif()")
    endforeach()

    install(FILES ${HB_PACKAGING_DIR}/hygrobench.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${HB_PACKAGING_DIR}/icons/hygrobench.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    foreach(size 16 22 24 32 48 64 128 256)
        install(FILES ${HB_PACKAGING_DIR}/icons/hygrobench-${size}.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
                RENAME hygrobench.png)
    endforeach()
    install(FILES ${HB_PACKAGING_DIR}/README.Debian ${HB_PACKAGING_DIR}/copyright DESTINATION ${HB_DOC_DIR})
    install(PROGRAMS ${PROJECT_SOURCE_DIR}/doc/batch-example.sh DESTINATION ${HB_DOC_DIR}/examples)
    install(FILES ${HB_PACKAGING_DIR}/hygrobench.lintian-overrides
            DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME hygrobench)

    # Compressed copies in the build tree, by gzip -9n: the same bytes on
    # every build, no name or time stamp inside.
    set(HB_GZ)
    file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/packaging ${PROJECT_BINARY_DIR}/man)
    function(hb_gzip source copy)
        add_custom_command(OUTPUT ${copy}.gz
                           COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
                           COMMAND gzip -9nf ${copy}
                           DEPENDS ${source} VERBATIM)
        set(HB_GZ ${HB_GZ} ${copy}.gz PARENT_SCOPE)
    endfunction()

    hb_gzip(${HB_PACKAGING_DIR}/changelog ${PROJECT_BINARY_DIR}/packaging/changelog.Debian)
    install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz DESTINATION ${HB_DOC_DIR})

    file(GLOB HB_MAN_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/*.1)
    foreach(page ${HB_MAN_PAGES})
        get_filename_component(name ${page} NAME)
        hb_gzip(${page} ${PROJECT_BINARY_DIR}/man/${name})
        install(FILES ${PROJECT_BINARY_DIR}/man/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endforeach()
    add_custom_target(hygrobench_docs ALL DEPENDS ${HB_GZ})
endif()
