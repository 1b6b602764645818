// The counter behind the test programs' allocation failures (failing_new.h,
// failing_malloc.h): after Arm(n), the n-th request fails (0: none does).
#ifndef TESTS_SUPPORT_FAIL_KNOB_H
#define TESTS_SUPPORT_FAIL_KNOB_H

struct FailKnob {
    long failAt = 0;    // 0: never fail
    long requests = 0;  // requests since the knob was armed (counted from 1)

    void Arm(long n)
    {
        requests = 0;
        failAt = n;
    }
    // Counts one request; true when it is the one to fail.
    bool Fails()
    {
        if (++requests != failAt)
            return false;
        failAt = 0;
        return true;
    }
    // No request fails any more; the count goes on.
    void Disarm() { failAt = 0; }
};

#endif
