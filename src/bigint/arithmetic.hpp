#pragma once

// The signed arithmetic of Integer in one include: addition, multiplication, division and shifts.
#include "bigint/integer_add.hpp"       // IWYU pragma: export
#include "bigint/integer_divide.hpp"    // IWYU pragma: export
#include "bigint/integer_multiply.hpp"  // IWYU pragma: export
#include "bigint/integer_shift.hpp"     // IWYU pragma: export
