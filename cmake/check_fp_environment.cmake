# SPDX-License-Identifier: MIT
# Configure-time check of the floating-point environment that programs start
# with. First, that the library's floating-point options win over the user's
# CMAKE_<LANG>_FLAGS: where they cannot (an -Ofast that is the last
# optimisation option of a link links crtfastmath.o, which sets flush-to-zero
# and denormals-are-zero at start-up), the configuration stops here and says
# why. Built inside another project, the library only warns: the parent's
# configuration is the parent's to stop. Second, built inside another
# project, whether the parent's own programs, linked with its flags and link
# options and without the library's, get that start-up code: a warning, once,
# that names the options responsible.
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
    set(parent_link_options "")
    if(NOT PROJECT_IS_TOP_LEVEL)
        get_directory_property(parent_dir PARENT_DIRECTORY)
        get_directory_property(parent_link_options DIRECTORY "${parent_dir}" LINK_OPTIONS)
    endif()
    string(TOUPPER "${CMAKE_BUILD_TYPE}" config)

    set(build_failures "")      # the messages of test programs that do not build
    set(fast_math_kept "")      # languages whose fast-math mode the options do not undo
    set(own_start_up "")        # the causes, where our own programs start with FTZ or DAZ
    set(parent_start_up OFF)    # whether the parent's programs do
    set(parent_languages "")
    foreach(lang C CXX)
        string(STRIP "${CMAKE_${lang}_FLAGS} ${CMAKE_${lang}_FLAGS_${config}}" flags)
        string(TOLOWER ${lang} ext)
        string(REPLACE "x" "p" ext ${ext})
        try_run(QERA_LIBMC_FP_CHECK_RUN_${lang} QERA_LIBMC_FP_CHECK_BUILD_${lang} ${dir}/${lang} ${dir}/check.${ext}
            COMPILE_DEFINITIONS ${QERA_LIBMC_FP_FLAGS}
            LINK_OPTIONS ${link_options}
            COMPILE_OUTPUT_VARIABLE output)
        if(NOT QERA_LIBMC_FP_CHECK_BUILD_${lang} AND NOT output MATCHES "a fast-math mode is still in effect")
            string(APPEND build_failures "\nwith the ${lang} flags '${flags}':\n${output}")
        elseif(NOT QERA_LIBMC_FP_CHECK_BUILD_${lang})
            list(APPEND fast_math_kept "${lang} ('${flags}')")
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
                list(APPEND own_start_up "the last optimisation option of the link is -Ofast, from ${culprit_var} "
                                         "('${${culprit_var}}'). Use -O3 in place of it.")
            else()
                list(APPEND own_start_up "the ${lang} flags are '${flags}', the linker flags "
                                         "'${CMAKE_EXE_LINKER_FLAGS}'.")
            endif()
        endif()
        if(NOT PROJECT_IS_TOP_LEVEL)
            # A program of the parent's: its flags and link options alone. A
            # program that does not build says nothing about start-up code.
            try_run(QERA_LIBMC_FP_CHECK_PARENT_RUN_${lang} QERA_LIBMC_FP_CHECK_PARENT_BUILD_${lang}
                ${dir}/parent_${lang} ${dir}/check.${ext}
                COMPILE_DEFINITIONS -DQERA_LIBMC_START_UP_ONLY
                LINK_OPTIONS ${parent_link_options})
            if(QERA_LIBMC_FP_CHECK_PARENT_BUILD_${lang} AND NOT QERA_LIBMC_FP_CHECK_PARENT_RUN_${lang} EQUAL 0)
                set(parent_start_up ON)
                list(APPEND parent_languages ${lang})
            endif()
        endif()
    endforeach()

    if(build_failures)
        message(${severity} "qera_libmc: a test program does not build with the library's floating-point "
                            "options:${build_failures}")
    endif()
    if(fast_math_kept)
        list(JOIN fast_math_kept ", " languages)
        message(${severity} "qera_libmc: with the flags of ${languages} the compiler still defines a "
                            "fast-math mode after the library's own options; the library needs IEEE "
                            "semantics. Remove the fast-math options.")
    endif()
    if(parent_start_up)
        # The options that link crtfastmath.o, wherever the parent gave them.
        set(sources CMAKE_EXE_LINKER_FLAGS CMAKE_EXE_LINKER_FLAGS_${config})
        foreach(lang IN LISTS parent_languages)
            list(APPEND sources CMAKE_${lang}_FLAGS CMAKE_${lang}_FLAGS_${config})
        endforeach()
        set(found "")
        foreach(var IN LISTS sources)
            separate_arguments(options UNIX_COMMAND "${${var}}")
            foreach(option IN LISTS options)
                if(option MATCHES "^-(Ofast|ffast-math|funsafe-math-optimizations)$")
                    list(APPEND found "${option} in ${var}")
                endif()
            endforeach()
        endforeach()
        foreach(option IN LISTS parent_link_options)
            if(option MATCHES "^-(Ofast|ffast-math|funsafe-math-optimizations)$")
                list(APPEND found "${option} in the link options of ${parent_dir}")
            endif()
        endforeach()
        list(REMOVE_DUPLICATES found)
        list(JOIN found ", " found)
        if(NOT found)
            set(found "the flags of this configuration")
        endif()
        message(WARNING "qera_libmc: a program linked with this project's flags (${found}) gets start-up "
                        "code, crtfastmath.o, that sets flush-to-zero and denormals-are-zero for the whole "
                        "process. Under them csqrt_scalar reads a subnormal x on the real axis as zero "
                        "(csqrt_scalar(2^-1074 + 0i) is 0, not 2^-537), and sqrt_scalar a subnormal "
                        "operand; csqrt_cr_scalar and csqrtf_scalar are not affected. To keep them off, end the link with -fno-fast-math "
                        "-fno-unsafe-math-optimizations and make its last -O option another than -Ofast "
                        "(doc/environment.md).")
    elseif(own_start_up)
        list(REMOVE_DUPLICATES own_start_up)
        list(JOIN own_start_up " " causes)
        message(${severity} "qera_libmc: a program linked as this configuration links gets start-up "
                            "code (crtfastmath.o) that sets flush-to-zero and denormals-are-zero, "
                            "which changes results and flags: " ${causes})
    endif()
endfunction()
qera_libmc_check_fp_environment()
