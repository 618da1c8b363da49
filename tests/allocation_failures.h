// Walks every allocation of an operation: the operation runs once with its
// first allocation failing, once with its second failing, and so on, until
// it runs without reaching the failure. The sanitize preset's leak checker
// then sees whatever a failure path forgot to release.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "internal/allocation_failure.h"

// act(n) builds fresh state, calls ek::fail_nth_allocation(n) right before
// the operation, performs it and returns its result. check(result, failed)
// judges the result, failed telling whether the armed allocation was
// reached, and releases the state. Returns the number of allocations the
// operation makes when none fails.
template <typename Act, typename Check>
uint32_t walk_allocation_failures(Act act, Check check)
{
    for (uint32_t n = 1; n < 100000; ++n) {
        auto result = act(n);
        const bool failed = !ek::allocation_failure_pending();
        ek::fail_nth_allocation(0);
        check(result, failed);
        if (!failed || ::testing::Test::HasFatalFailure())
            return n - 1;
    }
    ADD_FAILURE() << "the operation never ran without an allocation failing";
    return 0;
}
