# Windows compile check: every file of src/ through MinGW-w64's g++ with
# -fsyntax-only, against this machine's Qt headers, with the definitions and
# include folders of src/'s targets. Skipped (77) where the compiler is not
# installed.
function(hb_source_targets dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub ${subdirs})
        hb_source_targets(${sub} more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

hb_source_targets(${PROJECT_SOURCE_DIR}/src HB_SRC_TARGETS)
set(HB_WINDOWS_FLAGS)
foreach(target ${HB_SRC_TARGETS})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
        # One flag a line; the properties' values include what the target's
        # links bring (Qt's definitions and include folders).
        set(definitions "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
        set(includes "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
        string(APPEND HB_WINDOWS_FLAGS
               "$<$<BOOL:${definitions}>:-D$<JOIN:${definitions},\n-D>\n>"
               "-I$<JOIN:${includes},\n-I>\n"
               "-I$<TARGET_PROPERTY:${target},BINARY_DIR>/${target}_autogen/include\n")
    endif()
endforeach()
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/windows-syntax-flags.txt CONTENT "${HB_WINDOWS_FLAGS}")

add_test(NAME windows_syntax
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/mingw-syntax.sh x86_64-w64-mingw32-g++-posix
                 ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_BINARY_DIR}/windows-syntax-flags.txt)
set_tests_properties(windows_syntax PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
