# SPDX-License-Identifier: MIT
# Refuses a target other than x86-64 with the System V calling convention and
# 64-bit pointers: the routines compute in the x87 80-bit format, and the
# header's C++ declarations rely on std::complex<double> being passed as
# double _Complex is there (in xmm0 and xmm1), which the Microsoft x64
# convention of Windows, Cygwin and MSYS does not do.
if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    message(FATAL_ERROR "qera_libmc targets x86-64 only (its working format is the x87 80-bit long double); "
                        "this build is for '${CMAKE_SYSTEM_PROCESSOR}'")
endif()
if(WIN32 OR CYGWIN OR MSYS)
    message(FATAL_ERROR "qera_libmc needs the x86-64 System V calling convention, which Windows, "
                        "Cygwin and MSYS do not use (this build is for '${CMAKE_SYSTEM_NAME}')")
endif()
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
    message(FATAL_ERROR "qera_libmc needs 64-bit pointers (the LP64 x86-64 ABI); this build has "
                        "${CMAKE_SIZEOF_VOID_P}-byte pointers (x32, or a 32-bit target)")
endif()
