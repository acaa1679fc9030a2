// The counters of the instrumented build of csqrtf_scalar (the same source
// compiled with QERA_LIBMC_CSQRTF_COUNTED, exported as csqrtf_scalar_counted):
// calls that left the fast path and exact comparisons made, per thread.
#include "csqrtf_counted.h"

extern "C" {
thread_local unsigned long long qera_libmc_csqrtf_slow_calls = 0;
thread_local unsigned long long qera_libmc_csqrtf_exact_decisions = 0;
}
