/* SPDX-License-Identifier: MIT */
/* A user's shared object that uses the static library inside and exports
 * one function of its own; built with -fvisibility=hidden, it must export
 * nothing else. */
#include <complex.h>

#include "qera_libmc.h"

__attribute__((visibility("default"))) double plugin_root_of_minus_four(void) {
    return cimag(csqrt_scalar(-4.0));
}
