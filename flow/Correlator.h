#pragma once
// Levels of a correlator that works directly on a photon stream.
//
// A level cuts time into bins of one width and keeps the last N bin values in
// a ring. When a bin closes, the products of that bin with itself and with the
// N - 1 bins before it are added into one sum per lag. A span without events
// is jumped over in one step, so its cost does not depend on its length.
// Levels are chained: each next level has bins twice as wide and receives the
// closed bins of the level below as weighted events; a level after the first
// reports only its upper N/2 lags (the multiple-tau scheme). A single level of
// N lags is a linear correlator.
//
// An event that opens a new bin on the first level climbs the chain in one
// loop: every level whose bin it leaves closes that bin at once, and the
// first level whose bin it stays in only adds what came up. So every level
// is always up to date, and a level is touched only when one of its bins
// closes, which on a sparse stream is what keeps the work per photon small.
//
// Use: set BinWidth and PointsCount (IsUpperLevel false) on the first level,
// Init with the number of output points, feed events in non-decreasing time
// order, then Finish once with the same number of points. After Finish the
// level must be set up with Init again before reuse.
//
// Bin j of a level covers start + j w <= t < start + (j + 1) w. Only the
// first level turns times into bin numbers; a closed bin j goes up as bin
// j / 2 of the next level, so the levels agree exactly however the widths
// round.

#include <cstdint>
#include <memory>
#include <vector>

// What the levels of both correlators share: the bin grid, the ring of
// closed bins and the product sums per lag. Not used on its own.
class TCorrelatorLevel {
public:
    double BinWidth = 0.0;
    int PointsCount = 0;  // N: ring length and lags handled by this level
    bool IsUpperLevel = false;

    // Bins elapsed since the start (closed or jumped over).
    double GetClosedBins() const { return static_cast<double>(ClosedBins); }

protected:
    TCorrelatorLevel() = default;
    ~TCorrelatorLevel() = default;
    TCorrelatorLevel(const TCorrelatorLevel&) = delete;
    TCorrelatorLevel& operator=(const TCorrelatorLevel&) = delete;

    // Checks the set-up (raising rtl::Exception named after `place`) and
    // empties the ring and the products; the first bin begins at start.
    void InitRing(int lagsNeeded, double start, const char* place);
    // Sets up next as the level above this one when lagsNeeded goes beyond
    // this level's own lags, else leaves it empty.
    template <class TLevel>
    void InitNextLevel(std::unique_ptr<TLevel>& next, int lagsNeeded, double start) const;
    // Stores `value` as the open bin in the ring and adds partner x (each
    // stored bin within reach) to the products.
    void StoreOpenBin(double value, double partner);
    // Number of the bin that holds time (at or after the start).
    int64_t BinOf(double time) const;
    // BinStart and BinEnd of the open bin.
    void FollowOpenBin();
    // Writes this level's points from output index `written` on, up to count;
    // returns the index after this level's points.
    int WritePoints(double* x, double* y, int written, int count) const;
    void ReleaseRing();

    // The closed bins as a ring of N positions, stored twice over (position
    // p and p + N) so that the N bins from any position on lie side by side.
    // Each position carries its bin's number as a tag. Position Current + i
    // holds the bin i bins older than the open one when its tag says so; a
    // bin jumped over is never written, and a position holding an older bin
    // counts as empty. So the ring never needs zeroing, and neither a gap
    // nor a dense stretch costs more than the N products of a closing bin.
    std::vector<double> Ring;
    std::vector<double> Tags;
    std::vector<double> Products;  // per lag i: sum over closed bins of partner x (bin i bins older)
    int64_t ClosedBins = 0;        // bins elapsed since the start: the open bin's number
    int64_t LastFilled = 0;        // number of the newest stored bin that is not empty
    uint64_t Filled = 0;           // bit i: the bin i bins older than the open one is not empty
    uint64_t LagMarks = 0;         // bit i: lag i is one this level reports (lags below 64)
    int Current = 0;               // ring position of the open bin
    int RingSize = 0;
    int FirstLag = 0;              // 0, or N/2 on an upper level
    double Origin = 0.0;           // start of bin 0
    double InverseWidth = 0.0;
    double BinStart = 0.0;         // the open bin covers BinStart <= t < BinEnd
    double BinEnd = 0.0;
};

class TACNode : public TCorrelatorLevel {
public:
    TACNode() = default;
    virtual ~TACNode();

    // Prepares this level and creates the further levels needed for
    // lagsNeeded output points; the first bin begins at start. Raises
    // rtl::Exception for a width that is not positive or too few points.
    void Init(int lagsNeeded, double start);

    // One weighted event. Events before the open bin are ignored.
    void AddEvent(double time, double weight)
    {
        if (time < BinStart) return;
        if (time >= BinEnd) {
            AddBeyondOpenBin(time, weight);
            return;
        }
        Open += weight;
    }

    // Closes the last bin, normalises and writes count points over the whole
    // chain: lag times into x (may be null), correlation values into y.
    //  normalize && standard: mean product / squared mean bin value;
    //  normalize && !standard: symmetric form, mean product / (mean of the
    //    earlier partners x mean of the later partners);
    //  !normalize: mean product per bin pair, rescaled to bins of baseWidth
    //    (the first level's width): level k is divided by 4^(k-1).
    // A lag with no bin pair, or with no events on a side, gives 1.0.
    // Deletes the upper levels and frees this level's arrays.
    void Finish(double* x, double* y, bool normalize, bool standard, double baseWidth, int count);

    // The sum of the closed bins.
    double GetSum() const { return Sum; }
    // The level above.
    const TACNode* GetNext() const { return Next.get(); }

private:
    void AddBeyondOpenBin(double time, double weight);
    void Climb(int64_t number, double weight);
    void CloseAndMove(int64_t number, double value);
    void CloseBin();
    void Normalize(bool normalize, bool standard, double baseWidth, bool lastBinClosed);

    // Value of the open bin, stored at Current when it closes. On a level
    // above the first: the closed bins of the level below that fall into it,
    // but not yet the open bin below.
    double Open = 0.0;
    std::vector<double> Monitor;   // the first N bins in time order
    double Sum = 0.0;              // sum of all closed bins
    std::unique_ptr<TACNode> Next;
};

// Crosscorrelation of a stream B against an earlier stream A: lag i pairs B
// in one bin with A i bins earlier. Only A is kept in the ring.
class TCCNode : public TCorrelatorLevel {
public:
    TCCNode() = default;
    virtual ~TCCNode();

    void Init(int lagsNeeded, double start);

    void AddEventA(double time, double weight)
    {
        if (time < BinStart) return;
        if (time >= BinEnd) {
            AddBeyondOpenBin(time, weight, 0.0);
            return;
        }
        CurrentA += weight;
    }
    void AddEventB(double time, double weight)
    {
        if (time < BinStart) return;
        if (time >= BinEnd) {
            AddBeyondOpenBin(time, 0.0, weight);
            return;
        }
        CurrentB += weight;
    }
    // An event of both streams at once (a weight of 0 for a stream the event
    // is not part of): the same as AddEventA then AddEventB.
    void AddEvent(double time, double weightA, double weightB)
    {
        if (time < BinStart) return;
        if (time >= BinEnd) {
            AddBeyondOpenBin(time, weightA, weightB);
            return;
        }
        CurrentA += weightA;
        CurrentB += weightB;
    }

    // As TACNode::Finish; normalised values are divided by the product of the
    // mean bin values of A and B.
    void Finish(double* x, double* y, bool normalize, double baseWidth, int count);

    double GetSumA() const { return SumA; }
    double GetSumB() const { return SumB; }
    const TCCNode* GetNext() const { return Next.get(); }

private:
    void AddBeyondOpenBin(double time, double weightA, double weightB);
    void Climb(int64_t number, double weightA, double weightB);
    void CloseAndMove(int64_t number, double valueA, double valueB);
    void CloseBin();
    void Normalize(bool normalize, double baseWidth);

    // A and B values of the open bin (next to the bin bounds: both are read
    // per event); above the first level, as TACNode::Open.
    double CurrentA = 0.0;
    double CurrentB = 0.0;
    double SumA = 0.0;
    double SumB = 0.0;
    std::unique_ptr<TCCNode> Next;
};
