/* SPDX-License-Identifier: MIT */
/* Calls the function of the shared object built by plugin.c. */
#include <stdio.h>

double plugin_root_of_minus_four(void);

int main(void) {
    const double r = plugin_root_of_minus_four();
    printf("plugin: im csqrt(-4) = %g\n", r);
    return r != 2.0;
}
