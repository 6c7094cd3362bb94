#include "flow/Curveshift.h"

#include <cmath>

void ShiftCurve(double* values, double shift, int n)
{
    if (values == nullptr || n <= 0 || std::isnan(shift)) return;

    // Compare in double before converting: a huge shift must not overflow int.
    const double whole = std::trunc(shift);
    if (std::fabs(whole) >= n) {
        for (int i = 0; i < n; ++i) values[i] = 0.0;
        return;
    }
    const int c = static_cast<int>(whole);
    const double d = shift - whole;

    if (c > 0) {
        for (int j = n - 1; j >= c; --j) values[j] = values[j - c];
        for (int j = 0; j < c; ++j) values[j] = 0.0;
    } else if (c < 0) {
        for (int j = 0; j <= n + c - 1; ++j) values[j] = values[j - c];
        for (int j = n + c; j < n; ++j) values[j] = 0.0;
    }

    if (d > 0) {
        // c >= 0 here and c <= n - 1, so every index stays inside the array.
        for (int i = n - 1; i >= c + 1; --i) values[i] -= d * (values[i] - values[i - 1]);
        values[c] = 0.0;
    } else if (d < 0) {
        // c <= 0 here and n + c - 1 >= 0.
        for (int j = 0; j <= n + c - 2; ++j) values[j] -= d * (values[j + 1] - values[j]);
        values[n + c - 1] = 0.0;
    }
}
