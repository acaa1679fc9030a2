# SPDX-License-Identifier: MIT
# Configure-time check that the library's floating-point options win over the
# user's CMAKE_<LANG>_FLAGS: where they cannot (an -Ofast that is the last
# optimisation option of a link links crtfastmath.o, which sets flush-to-zero
# and denormals-are-zero at start-up), the configuration stops here and says
# why. Built inside another project, the library only warns: the parent's
# configuration is the parent's to stop.
function(qera_libmc_check_fp_environment)
    if(CMAKE_CROSSCOMPILING)
        return()
    endif()
    set(severity FATAL_ERROR)
    if(NOT PROJECT_IS_TOP_LEVEL)
        set(severity WARNING)
    endif()
    if(CMAKE_BUILD_TYPE)
        set(CMAKE_TRY_COMPILE_CONFIGURATION ${CMAKE_BUILD_TYPE})
    endif()
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/fp_environment_check)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/fp_environment_check.c ${dir}/check.c COPYONLY)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/fp_environment_check.c ${dir}/check.cpp COPYONLY)
    get_directory_property(link_options LINK_OPTIONS)
    string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
    foreach(lang C CXX)
        string(STRIP "${CMAKE_${lang}_FLAGS} ${CMAKE_${lang}_FLAGS_${config}}" flags)
        string(TOLOWER ${lang} ext)
        string(REPLACE "x" "p" ext ${ext})
        try_run(QERA_LIBMC_FP_CHECK_RUN_${lang} QERA_LIBMC_FP_CHECK_BUILD_${lang} ${dir}/${lang} ${dir}/check.${ext}
            COMPILE_DEFINITIONS ${QERA_LIBMC_FP_FLAGS}
            LINK_OPTIONS ${link_options}
            COMPILE_OUTPUT_VARIABLE output)
        if(NOT QERA_LIBMC_FP_CHECK_BUILD_${lang} AND NOT output MATCHES "a fast-math mode is still in effect")
            message(${severity} "qera_libmc: a test program does not build with the ${lang} flags '${flags}' "
                                "and the library's floating-point options:\n${output}")
        elseif(NOT QERA_LIBMC_FP_CHECK_BUILD_${lang})
            message(${severity} "qera_libmc: with the ${lang} flags '${flags}' the compiler still "
                                "defines a fast-math mode after the library's own options; the library "
                                "needs IEEE semantics. Remove the fast-math options.\n${output}")
        elseif(NOT QERA_LIBMC_FP_CHECK_RUN_${lang} EQUAL 0)
            # The link line is CMAKE_<LANG>_FLAGS, CMAKE_<LANG>_FLAGS_<CONFIG>,
            # CMAKE_EXE_LINKER_FLAGS, in that order: name the variable that
            # holds its last optimisation option.
            set(culprit "")
            foreach(var CMAKE_${lang}_FLAGS CMAKE_${lang}_FLAGS_${config} CMAKE_EXE_LINKER_FLAGS)
                separate_arguments(options UNIX_COMMAND "${${var}}")
                foreach(option IN LISTS options)
                    if(option MATCHES "^-O")
                        set(culprit "${option}")
                        set(culprit_var ${var})
                    endif()
                endforeach()
            endforeach()
            if(culprit STREQUAL "-Ofast")
                set(cause "the last optimisation option of the link is -Ofast, from ${culprit_var} "
                          "('${${culprit_var}}'). Use -O3 in place of it.")
            else()
                set(cause "the ${lang} flags are '${flags}', the linker flags '${CMAKE_EXE_LINKER_FLAGS}'.")
            endif()
            message(${severity} "qera_libmc: a program linked as this configuration links gets start-up "
                                "code (crtfastmath.o) that sets flush-to-zero and denormals-are-zero, "
                                "which changes results and flags: " ${cause})
        endif()
    endforeach()
endfunction()
qera_libmc_check_fp_environment()
