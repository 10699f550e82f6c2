# hygrobench_compiler_settings: what every program, library and test of the
# tree compiles and links with, in one interface target that each of them
# links PRIVATE. The warnings (errors with -DHYGROBENCH_WERROR=ON, as the CI
# scripts build), and in optimised builds on ELF systems the hardening Debian
# asks of a package: fortified string and memory calls, and the relocations
# made read-only after an immediate binding.
option(HYGROBENCH_WERROR "Treat compiler warnings as errors" OFF)

add_library(hygrobench_compiler_settings INTERFACE)
# A connect() whose arguments would narrow does not compile; string
# concatenations build their result once.
target_compile_definitions(hygrobench_compiler_settings INTERFACE
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT QT_USE_QSTRINGBUILDER)

if(MSVC)
    target_compile_options(hygrobench_compiler_settings INTERFACE /W4 $<$<BOOL:${HYGROBENCH_WERROR}>:/WX>)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(hygrobench_compiler_settings INTERFACE
        -Wall -Wextra -Wpedantic -Wold-style-cast -Woverloaded-virtual -Wnon-virtual-dtor
        $<$<BOOL:${HYGROBENCH_WERROR}>:-Werror>)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        # Qt Test's macros (QSKIP, QTEST_MAIN) leave a variadic macro's "..." empty.
        target_compile_options(hygrobench_compiler_settings INTERFACE -Wno-gnu-zero-variadic-macro-arguments)
    endif()
    if(UNIX AND NOT APPLE)
        # _FORTIFY_SOURCE needs the optimiser; a toolchain that sets its own
        # level is overruled rather than warned about.
        set(optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
        target_compile_options(hygrobench_compiler_settings INTERFACE
            $<${optimised}:-U_FORTIFY_SOURCE> $<${optimised}:-D_FORTIFY_SOURCE=2>)
        target_link_options(hygrobench_compiler_settings INTERFACE $<${optimised}:LINKER:-z,relro,-z,now>)
    endif()
endif()
