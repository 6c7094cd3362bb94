#pragma once
// The small dense linear-algebra kit of the method library: a matrix with
// determinant and inverse, and a Gaussian solver for the damped normal
// equations. None of it raises on a numerical failure: every operation
// leaves its code and name in LibErrorState (code 0 after success) and
// returns a failure value, so the method decides what a failure means.
// Memory that runs out is no numerical failure: the operations report it
// with its own code (mecOutOfMemory), never as a singular matrix, so that
// the method can tell its user that memory, not the data, was the cause.

#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "SysLib/Errors.h"

// Codes of the numerics, from the library's table (texts in
// LibErrorStateText).
enum TMatrixErrorCode : uint8_t {
    mecOutOfMemory = leOutOfMemory,
    mecDivisionByZero = leDivisionByZero,
    mecAmbiguousSolution = leAmbiguousSolution,
    mecNotSquare = leMatrixNotSquare,
    mecNull = leMatrixNull,
    mecDeterminantZero = leMatrixDeterminantZero,
    mecNoDeterminant = leNoDeterminant,
};

class TMatrix {
public:
    TMatrix() = default;
    TMatrix(const TMatrix& other) { CopyFrom(other); }
    // Zero-filled. A negative count gives the empty matrix rather than a
    // wrapped allocation size.
    TMatrix(int rows, int cols) { Allocate(rows, cols); }
    TMatrix(const double* data, int rows, int cols)
    {
        Allocate(rows, cols);
        for (int i = 0; i < Size(); ++i) elements[i] = data[i];
    }
    virtual ~TMatrix() = default;

    TMatrix& operator=(const TMatrix& other)
    {
        if (this != &other) CopyFrom(other);
        return *this;
    }

    // No bounds check: the solver and the method index in their own loops.
    double& At(int row, int col) { return elements[static_cast<std::size_t>(row) * cols + col]; }
    double At(int row, int col) const { return elements[static_cast<std::size_t>(row) * cols + col]; }

    int Rows() const { return rows; }
    int Cols() const { return cols; }
    int Size() const { return rows * cols; }
    bool IsNotNull() const { return elements != nullptr; }
    bool IsSquare() const { return rows == cols; }
    void Clear()
    {
        for (int i = 0; i < Size(); ++i) elements[i] = 0.0;
    }

private:
    int rows = 0;
    int cols = 0;
    std::unique_ptr<double[]> elements;

    void Allocate(int r, int c)
    {
        if (r <= 0 || c <= 0) {
            rows = cols = 0;
            elements.reset();
            return;
        }
        elements.reset(new double[static_cast<std::size_t>(r) * c]());
        rows = r;
        cols = c;
    }
    void CopyFrom(const TMatrix& other)
    {
        std::unique_ptr<double[]> copy;
        if (other.elements) {
            copy.reset(new double[static_cast<std::size_t>(other.Size())]);
            for (int i = 0; i < other.Size(); ++i) copy[i] = other.elements[i];
        }
        elements = std::move(copy);
        rows = elements ? other.rows : 0;
        cols = elements ? other.cols : 0;
    }
};

namespace matrix_detail {

inline void SetState(uint8_t code, const char* function)
{
    LibErrorState.Code = code;
    LibErrorState.FunctionName = function;
}

// Full pivoting on a copy; the rows and columns are permuted through two
// order arrays so that the copy is never reshuffled in memory. Ties keep the
// first candidate so that the choice is reproducible.
inline double DeterminantByElimination(const TMatrix& source)
{
    TMatrix m(source);
    const int n = m.Rows();
    std::vector<int> row(n), col(n);
    for (int i = 0; i < n; ++i) row[i] = col[i] = i;
    double det = 1.0;
    double sign = 1.0;
    for (int r = 0; r < n; ++r) {
        int pr = r, pc = r;
        double best = std::fabs(m.At(row[r], col[r]));
        for (int i = r; i < n; ++i)
            for (int j = r; j < n; ++j) {
                const double v = std::fabs(m.At(row[i], col[j]));
                if (v > best) {
                    best = v;
                    pr = i;
                    pc = j;
                }
            }
        det *= m.At(row[pr], col[pc]);
        if (det == 0.0) break;
        if (pr != r) {
            std::swap(row[pr], row[r]);
            sign = -sign;
        }
        if (pc != r) {
            std::swap(col[pc], col[r]);
            sign = -sign;
        }
        const double pivot = m.At(row[r], col[r]);
        for (int q = r + 1; q < n; ++q) {
            const double factor = m.At(row[q], col[r]) / pivot;
            for (int k = r + 1; k < n; ++k) m.At(row[q], col[k]) -= m.At(row[r], col[k]) * factor;
        }
    }
    return sign * det;
}

}  // namespace matrix_detail

inline double Determinant(const TMatrix& m)
{
    using matrix_detail::SetState;
    if (!m.IsNotNull()) {
        SetState(mecNull, "Determinant");
        return 0.0;
    }
    if (!m.IsSquare()) {
        SetState(mecNotSquare, "Determinant");
        return 0.0;
    }
    double result = 0.0;
    try {
        if (m.Rows() == 1)
            result = m.At(0, 0);
        else if (m.Rows() == 2)
            result = m.At(0, 0) * m.At(1, 1) - m.At(0, 1) * m.At(1, 0);
        else
            result = matrix_detail::DeterminantByElimination(m);
    } catch (const std::bad_alloc&) {
        SetState(mecOutOfMemory, "Determinant");
        return 0.0;
    } catch (...) {
        SetState(mecNoDeterminant, "Determinant");
        return 0.0;
    }
    SetState(0, "Determinant");
    return result;
}

// The inverse as cofactor quotients. Only the curvature matrix of a finished
// fit goes through here (at most 14 x 14), so the n^2 minors cost nothing.
inline TMatrix Invert(const TMatrix& m)
{
    using matrix_detail::SetState;
    if (!m.IsNotNull()) {
        SetState(mecNull, "Invert");
        return TMatrix();
    }
    if (!m.IsSquare()) {
        SetState(mecNotSquare, "Invert");
        return TMatrix();
    }
    const double d = Determinant(m);
    // A determinant that could not be had for memory says nothing about the
    // matrix: no inverse, and the code says why.
    if (LibErrorState.Code == mecOutOfMemory) {
        SetState(mecOutOfMemory, "Invert");
        return TMatrix();
    }
    if (d == 0.0) {
        SetState(mecDeterminantZero, "Invert");
        return TMatrix();
    }
    const int n = m.Rows();
    try {
        TMatrix inverse(n, n);
        if (n == 1) {
            inverse.At(0, 0) = 1.0 / d;
        } else {
            TMatrix minor(n - 1, n - 1);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    for (int r = 0, mr = 0; r < n; ++r) {
                        if (r == i) continue;
                        for (int c = 0, mc = 0; c < n; ++c) {
                            if (c == j) continue;
                            minor.At(mr, mc++) = m.At(r, c);
                        }
                        ++mr;
                    }
                    const double cofactor = ((i + j) % 2 == 0 ? 1.0 : -1.0) * Determinant(minor);
                    // A minor without memory would enter as 0, a wrong
                    // element of an inverse that looks whole.
                    if (LibErrorState.Code == mecOutOfMemory) {
                        SetState(mecOutOfMemory, "Invert");
                        return TMatrix();
                    }
                    inverse.At(j, i) = cofactor / d;
                }
        }
        SetState(0, "Invert");
        return inverse;
    } catch (const std::bad_alloc&) {
        SetState(mecOutOfMemory, "Invert");
        return TMatrix();
    }
}

// Solves a·x = b for the n x n row-major a; a and b are overwritten. Rows
// are scaled to a largest element of 1 first, then eliminated with partial
// pivoting through an index array (rows never move in memory).
inline bool SolveEquationSystemByGauss(double* a, double* b, double* x, int n)
{
    using matrix_detail::SetState;
    constexpr const char* name = "SolveEquationSystemByGauss";
    // An empty system has nothing to solve and no last row to read.
    if (n <= 0 || a == nullptr || b == nullptr || x == nullptr) {
        SetState(mecNull, name);
        return false;
    }
    std::unique_ptr<int[]> index(new (std::nothrow) int[static_cast<std::size_t>(n)]);
    if (!index) {
        SetState(mecOutOfMemory, name);
        return false;
    }
    auto A = [a, n](int r, int c) -> double& { return a[static_cast<std::size_t>(r) * n + c]; };
    for (int i = 0; i < n; ++i) {
        double largest = 0.0;
        for (int j = 0; j < n; ++j) largest = std::fmax(largest, std::fabs(A(i, j)));
        if (largest == 0.0) {
            SetState(mecAmbiguousSolution, name);
            return false;
        }
        for (int j = 0; j < n; ++j) A(i, j) /= largest;
        b[i] /= largest;
        index[i] = i;
    }
    for (int j = 0; j < n - 1; ++j) {
        int pivot = j;
        double best = std::fabs(A(index[j], j));
        for (int p = j + 1; p < n; ++p) {
            const double v = std::fabs(A(index[p], j));
            if (v > best) {
                best = v;
                pivot = p;
            }
        }
        if (best == 0.0) {
            SetState(mecDivisionByZero, name);
            return false;
        }
        std::swap(index[j], index[pivot]);
        const int pr = index[j];
        const double value = A(pr, j);
        for (int k = j; k < n; ++k) A(pr, k) /= value;
        b[pr] /= value;
        for (int p = j + 1; p < n; ++p) {
            const int r = index[p];
            const double factor = A(r, j);
            for (int k = j + 1; k < n; ++k) A(r, k) -= factor * A(pr, k);
            b[r] -= factor * b[pr];
        }
    }
    const int last = index[n - 1];
    if (A(last, n - 1) == 0.0) {
        SetState(mecDivisionByZero, name);
        return false;
    }
    b[last] /= A(last, n - 1);
    x[n - 1] = b[last];
    for (int p = n - 2; p >= 0; --p) {
        const int r = index[p];
        double sum = b[r];
        for (int k = p + 1; k < n; ++k) sum -= A(r, k) * x[k];
        x[p] = sum;
    }
    SetState(0, name);
    return true;
}
