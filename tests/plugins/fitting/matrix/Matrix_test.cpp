/*
 * Checks the fitting library's matrix numerics (TMatrix, Determinant, Invert,
 * SolveEquationSystemByGauss) against an extended-precision LU factorisation and a Gauss-Jordan
 * inverse built here, on seeded random matrices of order 1 to 14 and on small cases with exact
 * answers. After each numeric call the test reads the global LibErrorState, whose Code and
 * FunctionName name the last call, and LibErrorStateMessage, which turns them into text.
 * Out-of-memory paths are reached with FailAllocationAfter, which fails one chosen allocation; a
 * test arms it, makes one call, then disarms it with -1 before its own expectations allocate.
 */
#include "plugins/fitting/Matrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Failingallocation.h"

namespace {

using Table = std::vector<long double>;  // row-major n x n

// The reference: LU with partial pivoting in extended precision, a different
// pivoting and a different inverse (Gauss-Jordan on [A | I]) from the code
// under test.
struct TReference {
    // Matrix order; every index below is row * n + column.
    int n;
    // Packed factors after construction: the multipliers of the unit lower triangle below the
    // diagonal, the upper triangle on and above it.
    Table lu;
    // perm[i] is the original row that ended up at row i; Solve reads the right side through it.
    std::vector<int> perm;
    // Number of row exchanges; its parity gives the determinant's sign.
    int swaps = 0;

    // Eliminates column by column with partial pivoting. Example [[1,2],[3,4]]: row 1 wins the
    // pivot search (3 > 1), the rows swap (swaps = 1), the multiplier is 1/3 and the lower-right
    // entry becomes 2 - 4/3 = 2/3.
    explicit TReference(const Table& a, int size) : n(size), lu(a), perm(size)
    {
        for (int i = 0; i < n; ++i) perm[i] = i;
        for (int c = 0; c < n; ++c) {
            int p = c;
            // The strict comparison keeps the first row among equal magnitudes.
            for (int r = c + 1; r < n; ++r)
                if (std::fabs(lu[r * n + c]) > std::fabs(lu[p * n + c])) p = r;
            if (p != c) {
                for (int k = 0; k < n; ++k) std::swap(lu[p * n + k], lu[c * n + k]);
                std::swap(perm[p], perm[c]);
                ++swaps;
            }
            for (int r = c + 1; r < n; ++r) {
                // The multiplier overwrites the entry it eliminates, so L and U share one table.
                lu[r * n + c] /= lu[c * n + c];
                for (int k = c + 1; k < n; ++k) lu[r * n + k] -= lu[r * n + c] * lu[c * n + k];
            }
        }
    }
    long double Determinant() const
    {
        // For the example above: -1 * 3 * 2/3 = -2.
        long double d = swaps % 2 ? -1.0L : 1.0L;
        for (int i = 0; i < n; ++i) d *= lu[i * n + i];
        return d;
    }
    // Forward substitution with the unit lower factor (no division), then back substitution with
    // the upper one, both in place in y.
    std::vector<long double> Solve(const std::vector<double>& b) const
    {
        std::vector<long double> y(n);
        for (int i = 0; i < n; ++i) {
            // Applies the row order of the factorisation to the right side.
            y[i] = b[perm[i]];
            for (int k = 0; k < i; ++k) y[i] -= lu[i * n + k] * y[k];
        }
        for (int i = n - 1; i >= 0; --i) {
            for (int k = i + 1; k < n; ++k) y[i] -= lu[i * n + k] * y[k];
            y[i] /= lu[i * n + i];
        }
        return y;
    }
};

// a is taken by value because it is reduced to the identity in place; inv starts as the identity
// and receives the same row operations, so it ends as the inverse.
Table GaussJordanInverse(Table a, int n)
{
    Table inv(static_cast<std::size_t>(n) * n, 0.0L);
    for (int i = 0; i < n; ++i) inv[i * n + i] = 1.0L;
    for (int c = 0; c < n; ++c) {
        int p = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(a[r * n + c]) > std::fabs(a[p * n + c])) p = r;
        // Rows are exchanged even when p == c, which swaps a row with itself.
        for (int k = 0; k < n; ++k) {
            std::swap(a[p * n + k], a[c * n + k]);
            std::swap(inv[p * n + k], inv[c * n + k]);
        }
        // Copied first because dividing the row turns this entry into 1 before the later columns
        // are divided.
        const long double pivot = a[c * n + c];
        for (int k = 0; k < n; ++k) {
            a[c * n + k] /= pivot;
            inv[c * n + k] /= pivot;
        }
        for (int r = 0; r < n; ++r) {
            if (r == c) continue;
            // Read before the row update, which zeroes this entry at k == c.
            const long double f = a[r * n + c];
            for (int k = 0; k < n; ++k) {
                a[r * n + k] -= f * a[c * n + k];
                inv[r * n + k] -= f * inv[c * n + k];
            }
        }
    }
    return inv;
}

// Random matrices of two kinds: plain uniform entries (condition numbers up
// to about 1e3 at these sizes) and diagonally dominant ones.
std::vector<double> RandomMatrix(std::mt19937_64& rng, int n, bool dominant)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> a(static_cast<std::size_t>(n) * n);
    for (double& v : a) v = u(rng);
    if (dominant)
        for (int i = 0; i < n; ++i) a[i * n + i] += (a[i * n + i] < 0 ? -1.0 : 1.0) * n;
    return a;
}

// The numerics record the last call's code and name in the global LibErrorState; this checks both.
void ExpectState(uint8_t code, const char* function)
{
    EXPECT_EQ(LibErrorState.Code, code);
    EXPECT_EQ(LibErrorState.FunctionName, function);
}

}  // namespace

TEST(Matrix, DeterminantInverseAndSolveMatchAnIndependentElimination)
{
    // A fixed seed keeps the matrices, and any failure, reproducible.
    std::mt19937_64 rng(20261212);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int n = 1; n <= 14; ++n)
        for (bool dominant : {false, true}) {
            SCOPED_TRACE(testing::Message() << "n = " << n << (dominant ? " dominant" : " plain"));
            const std::vector<double> values = RandomMatrix(rng, n, dominant);
            const TMatrix m(values.data(), n, n);
            const Table a(values.begin(), values.end());
            const TReference ref(a, n);

            const long double det = ref.Determinant();
            // Relative tolerance, so large and tiny determinants are held to the same precision.
            EXPECT_LE(std::fabs(Determinant(m) - det), 1e-10 * std::fabs(det));
            ExpectState(0, "Determinant");

            const TMatrix inv = Invert(m);
            ExpectState(0, "Invert");
            ASSERT_EQ(inv.Rows(), n);
            ASSERT_EQ(inv.Cols(), n);
            const Table refInv = GaussJordanInverse(a, n);
            // Entries of the inverse are compared against the largest reference entry, so small
            // entries are not held to a relative bound they cannot meet.
            long double scale = 0;
            for (long double v : refInv) scale = std::max(scale, std::fabs(v));
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    EXPECT_LE(std::fabs(inv.At(i, j) - refInv[i * n + j]), 1e-10 * scale) << i << "," << j;

            // x starts at -7 so an entry the solver leaves unwritten fails the comparison.
            std::vector<double> b(n), x(n, -7.0);
            for (double& v : b) v = u(rng);
            const std::vector<long double> refX = ref.Solve(b);
            // The solver takes a writable pointer to the matrix, so it gets a copy.
            std::vector<double> work = values;
            ASSERT_TRUE(SolveEquationSystemByGauss(work.data(), b.data(), x.data(), n));
            ExpectState(0, "SolveEquationSystemByGauss");
            long double xScale = 0;
            for (long double v : refX) xScale = std::max(xScale, std::fabs(v));
            for (int i = 0; i < n; ++i) EXPECT_LE(std::fabs(x[i] - refX[i]), 1e-10 * xScale) << i;
        }
}

TEST(Matrix, SmallClosedForms)
{
    const double one[] = {4.0};
    // Exact comparisons: 4, 0.25 and 1.5 are exact in binary floating point.
    EXPECT_EQ(Determinant(TMatrix(one, 1, 1)), 4.0);
    const TMatrix inv = Invert(TMatrix(one, 1, 1));
    ASSERT_EQ(inv.Size(), 1);
    EXPECT_EQ(inv.At(0, 0), 0.25);

    double a[] = {2.0}, b[] = {3.0}, x[] = {0.0};
    ASSERT_TRUE(SolveEquationSystemByGauss(a, b, x, 1));
    EXPECT_EQ(x[0], 1.5);

    // det [[1,2],[3,4]] = -2; a permutation matrix of three rows is odd.
    const double two[] = {1, 2, 3, 4};
    EXPECT_EQ(Determinant(TMatrix(two, 2, 2)), -2.0);
    // Swaps the first two rows of the identity: one exchange, determinant -1.
    const double swap3[] = {0, 1, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(Determinant(TMatrix(swap3, 3, 3)), -1.0);
    // An exactly singular matrix has determinant 0 and that is no error.
    const double singular[] = {1, 2, 3, 2, 4, 6, 1, 0, 1};
    EXPECT_EQ(Determinant(TMatrix(singular, 3, 3)), 0.0);
    ExpectState(0, "Determinant");
}

TEST(Matrix, CopiesOwnTheirElements)
{
    const double v[] = {1, 2, 3, 4, 5, 6};
    TMatrix a(v, 2, 3);
    // b by copy construction, c by assignment; writing into a afterwards must reach neither.
    TMatrix b(a);
    TMatrix c;
    c = a;
    a.At(1, 2) = 60;
    EXPECT_EQ(b.At(1, 2), 6);
    EXPECT_EQ(c.At(1, 2), 6);
    // Self-assignment must keep the elements.
    c = c;
    EXPECT_EQ(c.At(0, 1), 2);
    // Clear zeroes the elements but keeps the 2 x 3 shape, so the matrix stays non-square with six
    // elements.
    c.Clear();
    EXPECT_EQ(c.At(0, 1), 0);
    EXPECT_FALSE(c.IsSquare());
    EXPECT_EQ(c.Size(), 6);
    EXPECT_FALSE(TMatrix().IsNotNull());
    // A negative row count gives a null matrix with no elements.
    EXPECT_FALSE(TMatrix(-2, 3).IsNotNull());
    EXPECT_EQ(TMatrix(-2, 3).Size(), 0);
}

// Memory is no property of the matrix: an inverse that runs out of it at
// any of its allocations (the determinant's, its own, a minor's) is no
// inverse, with the code that says so, never a singular matrix or an
// inverse with a minor taken for 0.
TEST(Matrix, AnInverseWithoutMemoryIsNoneAndSaysWhy)
{
    std::mt19937_64 rng(7);
    const int n = 4;
    const std::vector<double> values = RandomMatrix(rng, n, true);
    const TMatrix m(values.data(), n, n);
    const Table refInv = GaussJordanInverse(Table(values.begin(), values.end()), n);
    int failed = 0;
    // Each round fails the allocation after `skipped` successful ones; the loop ends at the first
    // round whose call made too few allocations to reach the failure.
    for (int skipped = 0;; ++skipped) {
        SCOPED_TRACE(skipped);
        // Reset so a code left by the previous round is not taken for this one's.
        LibErrorState.Code = 0;
        FailAllocationAfter(skipped);
        const TMatrix inv = Invert(m);
        // The counter is still armed only when no allocation failed, that is, when Invert
        // completed.
        const bool happened = !AllocationFailureArmed();
        // Disarmed before the test's own expectations allocate.
        FailAllocationAfter(-1);
        if (!happened) {
            // Past the last allocation: the inverse itself.
            ExpectState(0, "Invert");
            ASSERT_EQ(inv.Rows(), n);
            // Entry i is row i / n, column i % n.
            for (int i = 0; i < n * n; ++i) EXPECT_NEAR(inv.At(i / n, i % n), refInv[i], 1e-12) << i;
            break;
        }
        ++failed;
        ExpectState(mecOutOfMemory, "Invert");
        EXPECT_FALSE(inv.IsNotNull());
    }
    // The determinant's copy and orders, the inverse, the minor, and each
    // minor's determinant.
    EXPECT_GT(failed, n * n);
}

// Every code the numerics set, each on the smallest case that reaches it,
// with the message the method shows.
TEST(Matrix, EveryErrorCodeWithItsMessage)
{
    struct TCase {
        const char* what;
        uint8_t code;
        const char* function;
        const char* text;
    };
    const double rows3x2[] = {1, 2, 3, 4, 5, 6};
    const double singular[] = {1, 2, 3, 2, 4, 6, 1, 0, 1};
    const double regular[] = {2, 1, 0, 1, 3, 1, 0, 1, 4};
    // Vectors by value give each case its own writable matrix and right side; x has one entry per
    // equation.
    auto solve = [](std::vector<double> a, std::vector<double> b) {
        std::vector<double> x(b.size(), 0.0);
        return SolveEquationSystemByGauss(a.data(), b.data(), x.data(), static_cast<int>(b.size()));
    };

    const TCase cases[] = {
        {"determinant of 0x0", mecNull, "Determinant", "Matrix is NULL."},
        {"determinant of 3x2", mecNotSquare, "Determinant", "Matrix is not square."},
        {"determinant without memory", mecOutOfMemory, "Determinant", "Out of memory."},
        {"inverse of 0x0", mecNull, "Invert", "Matrix is NULL."},
        {"inverse of 3x2", mecNotSquare, "Invert", "Matrix is not square."},
        {"inverse of singular", mecDeterminantZero, "Invert", "Matrix determinant is zero."},
        {"solve with a zero row", mecAmbiguousSolution, "SolveEquationSystemByGauss",
         "Equation system have an ambiguous solution."},
        {"solve, dependent rows", mecDivisionByZero, "SolveEquationSystemByGauss", "Divizion by zero."},
        {"solve, empty column", mecDivisionByZero, "SolveEquationSystemByGauss", "Divizion by zero."},
        {"solve without memory", mecOutOfMemory, "SolveEquationSystemByGauss", "Out of memory."},
        {"solve of nothing", mecNull, "SolveEquationSystemByGauss", "Matrix is NULL."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        LibErrorState.Code = 0;
        // None of these codes may overwrite Detail, checked after the call.
        LibErrorState.Detail = "kept";
        const std::string what = c.what;
        if (what == "determinant of 0x0") {
            EXPECT_EQ(Determinant(TMatrix()), 0.0);
        } else if (what == "determinant of 3x2") {
            EXPECT_EQ(Determinant(TMatrix(rows3x2, 3, 2)), 0.0);
        } else if (what == "determinant without memory") {
            const TMatrix m(regular, 3, 3);
            // 0 fails the very first allocation the call makes.
            FailAllocationAfter(0);
            EXPECT_EQ(Determinant(m), 0.0);
            FailAllocationAfter(-1);
        } else if (what == "inverse of 0x0") {
            EXPECT_FALSE(Invert(TMatrix()).IsNotNull());
        } else if (what == "inverse of 3x2") {
            EXPECT_FALSE(Invert(TMatrix(rows3x2, 3, 2)).IsNotNull());
        } else if (what == "inverse of singular") {
            const TMatrix inv = Invert(TMatrix(singular, 3, 3));
            EXPECT_FALSE(inv.IsNotNull());
            EXPECT_EQ(inv.Rows(), 0);
        } else if (what == "solve with a zero row") {
            // The second row of [[1,2],[0,0]] is zero.
            EXPECT_FALSE(solve({1, 2, 0, 0}, {1, 1}));
        } else if (what == "solve, dependent rows") {
            // The second row is twice the first.
            EXPECT_FALSE(solve({1, 2, 2, 4}, {1, 2}));
        } else if (what == "solve, empty column") {
            // The middle column of this 3 x 3 matrix is all zero.
            EXPECT_FALSE(solve({1, 0, 0, 0, 0, 1, 2, 0, 1}, {1, 1, 1}));
        } else if (what == "solve without memory") {
            std::vector<double> a = {2, 1, 1, 3}, b = {3, 5}, x(2);
            FailAllocationAfter(0);
            EXPECT_FALSE(SolveEquationSystemByGauss(a.data(), b.data(), x.data(), 2));
            FailAllocationAfter(-1);
        } else if (what == "solve of nothing") {
            double a = 1, b = 1, x = 0;
            // Order 0: there is no matrix, whatever the pointers hold.
            EXPECT_FALSE(SolveEquationSystemByGauss(&a, &b, &x, 0));
        }
        ExpectState(c.code, c.function);
        EXPECT_EQ(LibErrorState.Detail, "kept");
        // Without the function flag only the code's text; with it, a line naming the function and
        // CR LF come before the text.
        EXPECT_EQ(LibErrorStateMessage(false, false), c.text);
        EXPECT_EQ(LibErrorStateMessage(true, false),
                  std::string("Error in function \"") + c.function + "\".\r\n" + c.text);
    }
}

TEST(Matrix, SolverFindsTheTextbookSolution)
{
    std::vector<double> a = {2, 1, 1, 3}, b = {3, 5}, x(2);
    // 2x + y = 3 and x + 3y = 5: from the first, y = 3 - 2x; then x + 9 - 6x = 5 gives x = 0.8, y
    // = 1.4.
    ASSERT_TRUE(SolveEquationSystemByGauss(a.data(), b.data(), x.data(), 2));
    EXPECT_NEAR(x[0], 0.8, 1e-15);
    EXPECT_NEAR(x[1], 1.4, 1e-15);
    // A successful call still records its name; with no error the first line reads Function rather
    // than Error in function.
    EXPECT_EQ(LibErrorStateMessage(true, false), "Function \"SolveEquationSystemByGauss\".\r\nNo error.");
}

TEST(Matrix, MessageTextsAndDetail)
{
    struct TCase {
        uint8_t code;
        bool detail;
        const char* expected;
    };
    // With detail requested the message carries Detail (abc) for the codes whose text takes it;
    // code 140's message is the detail itself and empty without it; codes without a text fall back
    // to a generic one.
    const TCase cases[] = {
        {140, true, "abc"},
        {140, false, ""},
        {103, true, "Cannot access to registry key abc."},
        {119, true, "Cannot convert 'abc' to Int."},
        {131, true, "Cannot calculate matrix determinant."},
        {144, true, "Database is busy.\r\nIt is locked by user abc."},
        {1, true, "Local undefined error."},
        {3, true, "Undefined error."},
        {200, true, "Undefined error."},
    };
    for (const TCase& c : cases) {
        LibErrorState.Code = c.code;
        LibErrorState.FunctionName = "F";
        LibErrorState.Detail = "abc";
        EXPECT_EQ(LibErrorStateMessage(false, c.detail), c.expected) << int(c.code);
    }
    // Leaves no code behind for later tests.
    LibErrorState.Code = 0;
}
