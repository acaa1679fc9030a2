# Configure-time check that the library's floating-point options win over the
# user's CMAKE_<LANG>_FLAGS: where they cannot (-Ofast links crtfastmath.o,
# which sets flush-to-zero and denormals-are-zero at start-up, whatever
# follows it), the configuration stops here and says why.
function(qera_libmc_check_fp_environment)
    if(CMAKE_CROSSCOMPILING)
        return()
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
            message(FATAL_ERROR "qera_libmc: a test program does not build with the ${lang} flags '${flags}' "
                                "and the library's floating-point options:\n${output}")
        endif()
        if(NOT QERA_LIBMC_FP_CHECK_BUILD_${lang})
            message(FATAL_ERROR "qera_libmc: with the ${lang} flags '${flags}' the compiler still "
                                "defines a fast-math mode after the library's own options; the library "
                                "needs IEEE semantics. Remove the fast-math options.\n${output}")
        endif()
        if(NOT QERA_LIBMC_FP_CHECK_RUN_${lang} EQUAL 0)
            message(FATAL_ERROR "qera_libmc: with the ${lang} flags '${flags}' the link adds "
                                "start-up code that sets flush-to-zero and denormals-are-zero (crtfastmath.o, "
                                "which -Ofast links whatever follows it); that changes results and flags. "
                                "Use -O3 in place of -Ofast.")
        endif()
    endforeach()
endfunction()
qera_libmc_check_fp_environment()
