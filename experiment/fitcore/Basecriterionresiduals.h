#pragma once
// The lag sums behind the residuals' autocorrelation: each lag's products
// summed on their own, or every lag at once through the Fourier transform of
// the curve, whichever costs less at the curve's length. The transform's
// buffer and factors are kept from call to call: a criterion evaluates
// windows of one length again and again, after every fit.
//
// One object serves one caller at a time; every criterion holds its own, so
// criteria running side by side (each on its own thread) share nothing.

#include <cstddef>
#include <cstdint>
#include <vector>

class TLagSums {
public:
    // The cheaper way for the length (what the criterion uses), or one way
    // forced (the benchmark and the tests compare them).
    enum class TWay { Cheaper, Direct, Transform };

    // sums[j] = Σ r[k]·r[k + j] over k < n − j, for every j < lags
    // (0 < lags ≤ n).
    void Compute(const double* r, int n, int lags, double* sums, TWay way = TWay::Cheaper);

    // The autocorrelation of r[0..n) into c[0 .. n/2): 1 at lag 0 and, for
    // 0 < j < n/2, the mean of r[k]·r[k + j] over the mean square. When the
    // mean square is 0 nothing is written, except 1 at lag 0 with
    // forceLagZero. c from n/2 on is left as it is.
    void Autocorrelate(const double* r, double* c, int n, bool forceLagZero, TWay way = TWay::Cheaper);

    // Whether the transform costs fewer instructions than the direct sums
    // for these n and lags.
    static bool TransformPays(int n, int lags);

private:
    void TransformSums(const double* r, int n, int lags, double* sums);
    // Buffer, factors and bit-reversal table for a padded length `size` of
    // 2^bits points.
    void Prepare(std::size_t size, int bits);

    // The padded length the members below serve (0: none yet).
    std::size_t Size = 0;
    // Size doubles: the padded curve, read as Size/2 complex values.
    std::vector<double> Buffer;
    // e^(−2πik/Size) for k < Size/2, real and imaginary part side by side.
    std::vector<double> Factors;
    // k with its bits reversed within Size/2, for k < Size/2.
    std::vector<std::uint32_t> Reversed;
};
