#include "flow/Correlator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "rtl/Exceptions.h"

namespace {

void CheckLevel(double binWidth, int pointsCount, int lagsNeeded, const char* place)
{
    // A zero or negative width would never close a bin; a ring of one bin
    // has no upper half to hand to a next level.
    if (!(binWidth > 0.0) || !std::isfinite(binWidth))
        throw rtl::Exception(std::string(place) + ": the bin width must be positive.");
    if (pointsCount < 1 || (pointsCount < 2 && lagsNeeded > pointsCount))
        throw rtl::Exception(std::string(place) + ": too few points per level.");
}

// Stores a closed bin and its number at both copies of its ring position.
inline void StoreBin(double* ring, double* tags, int n, int position, double value, double number)
{
    ring[position] = ring[position + n] = value;
    tags[position] = tags[position + n] = number;
}

// The ring position of the open bin after moving k >= 1 bins on: one
// position back per bin. After a jump of n bins or more any position will
// do, since every stored bin is then out of reach.
inline int MovePosition(int current, int n, int64_t k)
{
    const int step = k < n ? static_cast<int>(k) : n;
    current -= step;
    return current < 0 ? current + n : current;
}

// products[i] += value * (the bin i bins older than the one at `current`)
// for firstLag <= i < n; `oldest` is the number n bins before that one. Bins are placed one
// position per bin number, so a position whose tag lies within the last n
// numbers sits exactly at its age, and any other holds a bin out of reach.
// Both loads are unconditional and the test is a select: one straight loop
// that the compiler vectorises, with no branch that depends on the data.
inline void AddProducts(double* __restrict products, const double* __restrict ring,
                        const double* __restrict tags, int n, int current, int firstLag, double oldest, double value)
{
    const double* bins = ring + current;
    const double* numbers = tags + current;
    for (int i = firstLag; i < n; ++i) {
        const double bin = bins[i];
        const double number = numbers[i];
        products[i] += value * (number > oldest ? bin : 0.0);
    }
}

// Stores closed bin `number` (value) at ring position `current` and adds
// partner x (each stored bin within reach) to the products. `filled` marks
// the non-empty bins among the 64 up to the closing one (bit i: i bins
// older); `lags` marks the lags the level reports. When no non-empty bin
// but the closing one lies on a reported lag, the usual case on the lower
// levels of a sparse stream, every product but lag 0 would only add zeros
// and is skipped; else the straight loop runs over all lags. A ring longer
// than 64 bins tells the two cases by the newest non-empty bin
// (`lastFilled`) instead. On the middle levels of a sparse stream the
// choice is often guessed wrong, but running the loop for every bin there
// costs as much as the wrong guesses (measured).
inline void CloseRingBin(double* __restrict ring, double* __restrict tags, double* __restrict products, int n,
                         int firstLag, int current, int64_t number, int64_t& lastFilled, uint64_t& filled,
                         uint64_t lags, double value, double partner)
{
    const double tag = static_cast<double>(number);
    StoreBin(ring, tags, n, current, value, tag);
    if (value != 0.0) filled |= 1u;
    const bool others = n <= 64 ? ((filled & lags) >> 1) != 0 : number - lastFilled < n;
    // A closing bin of zero adds nothing (the crosscorrelation's bins of
    // stream A alone).
    if (others && partner != 0.0)
        AddProducts(products, ring, tags, n, current, firstLag, static_cast<double>(number - n), partner);
    else if (firstLag == 0)
        products[0] += partner * value;
    if (value != 0.0) lastFilled = number;
}

// The marks of non-empty bins after moving k >= 1 bins on.
inline uint64_t MoveFilled(uint64_t filled, int64_t k)
{
    return k >= 64 ? 0 : filled << k;
}

// Number of the bin that holds t >= origin, in agreement with the boundaries
// origin + j width as the levels compute them. Boundaries come from their
// number rather than from a running sum, so no rounding drift builds up over
// a long stream.
int64_t BinNumber(double t, double origin, double width, double inverseWidth)
{
    const double estimate = (t - origin) * inverseWidth;
    // Bin numbers stay exact as doubles (they also serve as ring tags) up to
    // 2^52, far beyond any real measurement; later times share the last bin.
    constexpr double limit = 4503599627370496.0;
    if (!(estimate < limit)) return static_cast<int64_t>(limit);
    int64_t number = static_cast<int64_t>(estimate);  // truncation: floor for estimate >= 0
    while (number > 0 && origin + static_cast<double>(number) * width > t) --number;
    while (origin + static_cast<double>(number + 1) * width <= t) ++number;
    return number;
}

}  // namespace

// ------------------------------------------------------- TCorrelatorLevel

void TCorrelatorLevel::InitRing(int lagsNeeded, double start, const char* place)
{
    CheckLevel(BinWidth, PointsCount, lagsNeeded, place);
    const int n = PointsCount;
    FirstLag = IsUpperLevel ? n / 2 : 0;
    Origin = start;
    InverseWidth = 1.0 / BinWidth;
    BinStart = start;
    BinEnd = start + BinWidth;
    Ring.assign(2 * static_cast<std::size_t>(n), 0.0);
    Tags.assign(2 * static_cast<std::size_t>(n), -std::numeric_limits<double>::infinity());
    Products.assign(static_cast<std::size_t>(n), 0.0);
    RingSize = n;
    ClosedBins = 0;
    LastFilled = -static_cast<int64_t>(n);
    Filled = 0;
    LagMarks = 0;
    for (int lag = FirstLag; lag < n && lag < 64; ++lag) LagMarks |= uint64_t{1} << lag;
    Current = n - 1;
}

template <class TLevel>
void TCorrelatorLevel::InitNextLevel(std::unique_ptr<TLevel>& next, int lagsNeeded, double start) const
{
    const int ownLags = IsUpperLevel ? PointsCount / 2 : PointsCount;
    next.reset();
    if (lagsNeeded > ownLags) {
        next = std::make_unique<TLevel>();
        next->BinWidth = 2.0 * BinWidth;
        next->PointsCount = PointsCount;
        next->IsUpperLevel = true;
        next->Init(lagsNeeded - ownLags, start);
    }
}

inline void TCorrelatorLevel::StoreOpenBin(double value, double partner)
{
    CloseRingBin(Ring.data(), Tags.data(), Products.data(), RingSize, FirstLag, Current, ClosedBins, LastFilled,
                 Filled, LagMarks, value, partner);
}

inline int64_t TCorrelatorLevel::BinOf(double time) const
{
    return BinNumber(time, Origin, BinWidth, InverseWidth);
}

inline void TCorrelatorLevel::FollowOpenBin()
{
    BinStart = Origin + static_cast<double>(ClosedBins) * BinWidth;
    BinEnd = Origin + static_cast<double>(ClosedBins + 1) * BinWidth;
}

int TCorrelatorLevel::WritePoints(double* x, double* y, int written, int count) const
{
    const int out = IsUpperLevel ? RingSize / 2 : RingSize;
    const int last = std::min(count, written + out);
    for (int j = written; j < last; ++j) {
        const int lag = j - written + FirstLag;
        y[j] = Products[static_cast<std::size_t>(lag)];
        if (x != nullptr) x[j] = lag * BinWidth;
    }
    return written + out;
}

void TCorrelatorLevel::ReleaseRing()
{
    Ring = {};
    Tags = {};
    Products = {};
    RingSize = 0;
}

// ---------------------------------------------------------------- TACNode

TACNode::~TACNode() = default;

void TACNode::Init(int lagsNeeded, double start)
{
    InitRing(lagsNeeded, start, "TACNode::Init");
    Monitor.assign(static_cast<std::size_t>(PointsCount), 0.0);
    InitNextLevel(Next, lagsNeeded, start);
    Sum = 0.0;
    Open = 0.0;
}

inline void TACNode::CloseBin()
{
    const double value = Open;
    StoreOpenBin(value, value);
    if (ClosedBins < RingSize) Monitor[static_cast<std::size_t>(ClosedBins)] = value;
    Sum += value;
}

inline void TACNode::CloseAndMove(int64_t number, double value)
{
    // The level's state in locals: the ring stores cannot then be taken to
    // change it, and nothing is read twice.
    const int n = RingSize;
    const int64_t closing = ClosedBins;
    int64_t lastFilled = LastFilled;
    uint64_t filled = Filled;
    const int current = Current;
    CloseRingBin(Ring.data(), Tags.data(), Products.data(), n, FirstLag, current, closing, lastFilled, filled,
                 LagMarks, value, value);
    if (closing < n) Monitor[static_cast<std::size_t>(closing)] = value;
    Sum += value;
    LastFilled = lastFilled;
    Filled = MoveFilled(filled, number - closing);
    Current = MovePosition(current, n, number - closing);
    ClosedBins = number;
}

void TACNode::Climb(int64_t number, double weight)
{
    // The open bin of every level is the one that holds the latest event,
    // so bin b >> 1 of a level's next is open whenever bin b is. A level
    // whose bin the event leaves closes it with what came up from below
    // plus the bin closing below, and the first level whose bin the event
    // stays in adds the bin closing below: the same values, summed in the
    // same order, as when every closed bin is handed up as an event.
    TACNode* node = this;
    int64_t closing = ClosedBins;
    double value = Open;
    Open = weight;
    for (;;) {
        node->CloseAndMove(number, value);
        TACNode* next = node->Next.get();
        if (next == nullptr) return;
        closing >>= 1;
        number >>= 1;
        if (closing == number) {
            next->Open += value;
            return;
        }
        value = next->Open + value;
        next->Open = 0.0;
        node = next;
    }
}

void TACNode::AddBeyondOpenBin(double time, double weight)
{
    if (RingSize == 0) return;
    const int64_t number = BinOf(time);
    if (number > ClosedBins)
        Climb(number, weight);
    else if (number == ClosedBins)
        Open += weight;  // the last bin, when times run past the largest bin number
    FollowOpenBin();
}

void TACNode::Normalize(bool normalize, bool standard, double baseWidth, bool lastBinClosed)
{
    const int n = RingSize;
    const double m = static_cast<double>(ClosedBins);
    const double ratio = BinWidth / baseWidth;
    const double unit = ratio * ratio;
    const double mean = m > 0.0 ? Sum / m : 0.0;
    // For lag i, earlier = sum of all bins but the i newest, later = sum of
    // all bins but the i oldest: the sums over the two partners of the pairs.
    double earlier = Sum;
    double later = Sum;
    // The newest counted bin is the open one when it was closed, else the one
    // before it (an empty bin, never stored).
    const int newestPosition = lastBinClosed ? Current : Current + 1;
    const int64_t newest = ClosedBins - 1;
    for (int i = 0; i < n; ++i) {
        if (i >= FirstLag) {
            double& p = Products[static_cast<std::size_t>(i)];
            const double pairs = m - i;
            if (pairs > 0.0 && earlier > 0.0 && later > 0.0) {
                if (!normalize)
                    p /= pairs * unit;
                else if (standard)
                    p /= pairs * (mean * mean);
                else
                    p = pairs * p / (earlier * later);
            } else {
                p = 1.0;
            }
        }
        // Bin newest - i sits i positions on from the newest, if it was stored.
        const std::size_t position = static_cast<std::size_t>(newestPosition + i);
        if (Tags[position] == static_cast<double>(newest - i)) earlier -= Ring[position];
        later -= Monitor[static_cast<std::size_t>(i)];
    }
}

void TACNode::Finish(double* x, double* y, bool normalize, bool standard, double baseWidth, int count)
{
    int written = 0;
    for (TACNode* node = this; node != nullptr && node->RingSize > 0; node = node->Next.get()) {
        const double open = node->Open;
        const bool closed = open != 0.0;
        if (closed) {
            node->CloseBin();
            node->ClosedBins += 1;
        }
        // The open bin of the next level holds this one.
        if (node->Next) node->Next->Open += open;
        node->Normalize(normalize, standard, baseWidth, closed);
        written = node->WritePoints(x, y, written, count);
    }
    Next.reset();
    Monitor = {};
    ReleaseRing();
}

// ---------------------------------------------------------------- TCCNode

TCCNode::~TCCNode() = default;

void TCCNode::Init(int lagsNeeded, double start)
{
    InitRing(lagsNeeded, start, "TCCNode::Init");
    InitNextLevel(Next, lagsNeeded, start);
    SumA = 0.0;
    SumB = 0.0;
    CurrentA = 0.0;
    CurrentB = 0.0;
}

inline void TCCNode::CloseBin()
{
    StoreOpenBin(CurrentA, CurrentB);
    SumA += CurrentA;
    SumB += CurrentB;
}

inline void TCCNode::CloseAndMove(int64_t number, double valueA, double valueB)
{
    // As TACNode::CloseAndMove.
    const int n = RingSize;
    const int64_t closing = ClosedBins;
    int64_t lastFilled = LastFilled;
    uint64_t filled = Filled;
    const int current = Current;
    CloseRingBin(Ring.data(), Tags.data(), Products.data(), n, FirstLag, current, closing, lastFilled, filled,
                 LagMarks, valueA, valueB);
    SumA += valueA;
    SumB += valueB;
    LastFilled = lastFilled;
    Filled = MoveFilled(filled, number - closing);
    Current = MovePosition(current, n, number - closing);
    ClosedBins = number;
}

void TCCNode::Climb(int64_t number, double weightA, double weightB)
{
    // As TACNode::Climb, for both streams.
    TCCNode* node = this;
    int64_t closing = ClosedBins;
    double valueA = CurrentA;
    double valueB = CurrentB;
    CurrentA = weightA;
    CurrentB = weightB;
    for (;;) {
        node->CloseAndMove(number, valueA, valueB);
        TCCNode* next = node->Next.get();
        if (next == nullptr) return;
        closing >>= 1;
        number >>= 1;
        if (closing == number) {
            next->CurrentA += valueA;
            next->CurrentB += valueB;
            return;
        }
        valueA = next->CurrentA + valueA;
        valueB = next->CurrentB + valueB;
        next->CurrentA = 0.0;
        next->CurrentB = 0.0;
        node = next;
    }
}

void TCCNode::AddBeyondOpenBin(double time, double weightA, double weightB)
{
    if (RingSize == 0) return;
    const int64_t number = BinOf(time);
    if (number > ClosedBins) {
        Climb(number, weightA, weightB);
    } else if (number == ClosedBins) {
        CurrentA += weightA;
        CurrentB += weightB;
    }
    FollowOpenBin();
}

void TCCNode::Normalize(bool normalize, double baseWidth)
{
    const double m = static_cast<double>(ClosedBins);
    const double ratio = BinWidth / baseWidth;
    const double unit = ratio * ratio;
    const double meanProduct = m > 0.0 ? SumA * SumB / (m * m) : 0.0;
    for (int i = FirstLag; i < RingSize; ++i) {
        double& p = Products[static_cast<std::size_t>(i)];
        const double pairs = m - i;
        if (pairs > 0.0 && SumA > 0.0 && SumB > 0.0)
            p /= pairs * (normalize ? meanProduct : unit);
        else
            p = 1.0;
    }
}

void TCCNode::Finish(double* x, double* y, bool normalize, double baseWidth, int count)
{
    int written = 0;
    for (TCCNode* node = this; node != nullptr && node->RingSize > 0; node = node->Next.get()) {
        const double openA = node->CurrentA;
        const double openB = node->CurrentB;
        // The last bin counts when it holds events of either stream, so that
        // A events after the last B event still enter A's mean.
        if (openA != 0.0 || openB != 0.0) {
            node->CloseBin();
            node->ClosedBins += 1;
            if (node->Next) {
                node->Next->CurrentA += openA;
                node->Next->CurrentB += openB;
            }
        }
        node->Normalize(normalize, baseWidth);
        written = node->WritePoints(x, y, written, count);
    }
    Next.reset();
    ReleaseRing();
}
