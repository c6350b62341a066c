// The published combined generator (two multiplicative congruential
// generators with a 32-entry shuffle), seeded with 0, in 64-bit arithmetic.
#pragma once

#include <cstdint>

class ReferenceRandom {
public:
    double next() {
        if (!started_) {
            started_ = true;
            x_ = 1;
            y_ = 1;
            // The first eight draws (j from 39 to 32) are discarded; the next 32 fill the table
            // from slot 31 down to 0.
            for (int j = 39; j >= 0; --j) {
                x_ = (40014 * x_) % 2147483563;
                if (j < 32)
                    table_[j] = x_;
            }
            last_ = table_[0];
        }
        x_ = (40014 * x_) % 2147483563;
        y_ = (40692 * y_) % 2147483399;
        // last_ lies between 1 and 2147483562, so the slot is 0 to 31. It must come from the
        // previous result, before last_ is replaced.
        const int64_t j = last_ / 67108862;
        last_ = table_[j] - y_;
        table_[j] = x_;
        // The difference can be zero or negative; adding the wrap keeps the result above 0.
        if (last_ < 1)
            last_ += 2147483562;
        const double u = static_cast<double>(last_) / 2147483563.0;
        return u > 0.99999988 ? 0.99999988 : u;
    }

private:
    bool started_ = false;
    int64_t x_ = 0, y_ = 0, last_ = 0;
    int64_t table_[32] = {};
};
