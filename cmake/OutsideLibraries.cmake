# The libraries from outside the project that the core's floors link, each
# behind one INTERFACE target, brushlight_outside_<name>. A program whose
# BRUSHLIGHT_STATIC_PROGRAM property is ON links their static archives
# instead of the shared libraries (see brushlight_static_program); every
# other program, and every floor's own compilation, sees the shared library
# as found by CMake.
#
#   brushlight_outside(<name> <shared target> [<archive file name> | NONE]...)
#
# lists the archives (looked up in the system's library folders) that stand
# for the shared target, in link order, plus "m" for the maths library where
# an archive needs it. NONE: the static program needs nothing of it (the core
# uses only its compile settings). BRUSHLIGHT_OUTSIDE_ARCHIVES_FOUND turns OFF
# when an archive is missing.

set(BRUSHLIGHT_OUTSIDE_ARCHIVES_FOUND ON)

function(brushlight_outside name shared)
    set(archives)
    foreach(archive IN LISTS ARGN)
        if(archive STREQUAL "NONE")
            continue()
        elseif(archive STREQUAL "m")
            list(APPEND archives m)
            continue()
        endif()
        string(MAKE_C_IDENTIFIER "BRUSHLIGHT_ARCHIVE_${archive}" variable)
        find_library(${variable} NAMES ${archive})
        if(NOT ${variable})
            set(BRUSHLIGHT_OUTSIDE_ARCHIVES_FOUND OFF PARENT_SCOPE)
        endif()
        list(APPEND archives ${${variable}})
    endforeach()
    add_library(brushlight_outside_${name} INTERFACE)
    # $<TARGET_PROPERTY:...> without a target reads the program being linked.
    string(REPLACE ";" "$<SEMICOLON>" static_items "${archives}")
    target_link_libraries(brushlight_outside_${name} INTERFACE
        "$<IF:$<BOOL:$<TARGET_PROPERTY:BRUSHLIGHT_STATIC_PROGRAM>>,${static_items},${shared}>")
endfunction()

# Links program as one static position-independent executable when the
# toolchain and the archives allow it: no dynamic loader runs at its start, no
# shared library is opened, mapped or searched for symbols (about 1 ms of each
# short run of the command line). The sanitizers and the fuzzers bring
# runtimes of their own and keep the shared libraries. Otherwise (or without
# the archives) only the C++ runtime is linked in. Returns in result_var
# whether the program is static.
function(brushlight_static_program program result_var)
    set(static OFF)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT BRUSHLIGHT_SANITIZE AND NOT BRUSHLIGHT_TSAN
       AND NOT BRUSHLIGHT_FUZZ)
        include(CheckLinkerFlag)
        check_linker_flag(CXX -static-pie BRUSHLIGHT_LINKER_HAS_STATIC_PIE)
        if(BRUSHLIGHT_LINKER_HAS_STATIC_PIE AND BRUSHLIGHT_OUTSIDE_ARCHIVES_FOUND)
            set(static ON)
        endif()
        if(static)
            set_target_properties(${program} PROPERTIES BRUSHLIGHT_STATIC_PROGRAM ON
                                                        POSITION_INDEPENDENT_CODE ON)
            # -static-pie links the C++ runtime in as well (gcc takes it
            # without -static-libstdc++, which would undo the static link).
            target_link_options(${program} PRIVATE -static-pie)
        else()
            # The C++ runtime linked in saves the dynamic loader about 1.5 ms
            # of symbol lookups at each start.
            target_link_options(${program} PRIVATE -static-libstdc++ -static-libgcc)
        endif()
    endif()
    set(${result_var} ${static} PARENT_SCOPE)
endfunction()
