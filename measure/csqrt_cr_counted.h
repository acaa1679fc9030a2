// SPDX-License-Identifier: MIT
// csqrt_cr_scalar's counting front, declared with csqrtf_scalar's.
#pragma once

#include "counted.h"
