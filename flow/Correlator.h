#pragma once
// A correlator that works directly on a photon stream.
//
// A level cuts time into bins of one width; for each lag i < N it sums the
// products of every bin with the bin i bins before it. Levels are chained:
// each next level has bins twice as wide, made of pairs of bins of the level
// below, and a level after the first reports only its upper N/2 lags (the
// multiple-tau scheme). A single level of N lags is a linear correlator.
//
// Only bins that hold events are stored: each level keeps the list of its
// non-empty bins (number and value), and a bin that closes is paired with
// the listed bins less than N bins before it, found by walking back over
// the list on a sparse level and by laying the bins out on the number line
// on a denser one. So a gap costs nothing whatever its length, a sparse
// level a few products per bin, and a dense level N, as a bin ring would.
//
// The first level collects closed bins per event; once a block of them is
// full, the chain is brought up to date one level at a time: a level's new
// bins are paired and summed, then merged into the next level's bins. Each
// level's loop runs over many bins with its state in registers, instead of
// every photon climbing the whole chain. A level worked as bins receives
// the same terms in the same order as a bin-by-bin correlator's.
//
// Where photons are sparse, the lowest levels are not binned at all: a bin's
// products are sums of the products of the first-level bins in it, so one
// walk back over the first level's bins (the atoms) finds each pair once and
// adds its product to the level whose lags it falls on, and the first level
// worked as bins takes the atoms merged to its width. How many levels are
// so worked follows each block's density. The sums are then grouped
// differently from bin-by-bin ones: the same for whole-number weights, equal
// to a few parts in 10^14 otherwise.
//
// Use: set BinWidth and PointsCount (IsUpperLevel false) on the first level,
// Init with the number of output points, feed events in non-decreasing time
// order, then Finish once with the same number of points. After Finish the
// correlator must be set up with Init again before reuse; so must one whose
// event or Finish raised (an allocation that failed): it is let go there,
// and later events and Finish do nothing.
//
// Bin j of a level covers start + j w <= t < start + (j + 1) w. Only the
// first level turns times into bin numbers; bin j of a level belongs to bin
// j / 2 of the next, so the levels agree exactly however the widths round.

#include <cstdint>
#include <vector>

// One level of a chain; the crosscorrelation also uses the B arrays.
struct TCorrelatorLevel {
    double Width = 0.0;
    int FirstLag = 0;        // 0, or N/2 on an upper level
    int Stored = 0;          // entries in Numbers/ValuesA/ValuesB
    int64_t OpenNumber = 0;  // the bin the latest event of this level fell into
    double OpenA = 0.0;      // its value so far (above the first level: the
    double OpenB = 0.0;      //   closed bins of the level below that fall into it)
    double SumA = 0.0;       // sums of all closed bins
    double SumB = 0.0;
    int64_t ClosedBins = 0;  // after Finish: bins elapsed since the start
    double Closing = 1.0;    // share of the bins from below that closed a bin last time
    // Closed non-empty bins in increasing number: those still within reach
    // of a later bin, then those not yet paired.
    std::vector<int64_t> Numbers;
    std::vector<double> ValuesA;
    std::vector<double> ValuesB;
    std::vector<double> Products;  // per lag i: sum over closed bins of partner x (bin i bins older)
    std::vector<double> Monitor;   // autocorrelation: the first N bins in time order
    int64_t DuplicateAt = -1;      // a bin that may have two entries (one before and one after the
                                   //   level was a list), kept off the line while within reach
    uint64_t LineStamp = 0;        // the stamp of the thread's line that holds this level's bins
                                   //   within reach (0: none does)
};

// What the two correlators share: the first level's bin grid, the chain of
// levels and the block of bins waiting to be taken up. Not used on its own.
class TCorrelatorChain {
public:
    double BinWidth = 0.0;
    int PointsCount = 0;  // N: lags per level
    bool IsUpperLevel = false;

    // Bins elapsed since the start on the first level (closed or jumped over).
    double GetClosedBins() const { return static_cast<double>(ClosedBins); }

protected:
    TCorrelatorChain() = default;
    ~TCorrelatorChain() = default;
    TCorrelatorChain(const TCorrelatorChain&) = delete;
    TCorrelatorChain& operator=(const TCorrelatorChain&) = delete;

    // Checks the set-up (raising rtl::Exception named after `place`) and
    // builds the levels for lagsNeeded output points; the first bin begins
    // at start.
    void InitChain(int lagsNeeded, double start, bool monitor, const char* place);
    // An event at or after the end of the open first-level bin: closes the
    // open bin (stored when it holds anything) and opens the event's bin.
    template <bool Cross>
    void AddBeyondOpenBin(double time, double weightA, double weightB);
    // Takes the full block of closed first-level bins up through the chain.
    template <bool Cross>
    void TakeUpBlock();
    // The sum of the closed first-level bins of stream A or B.
    double ClosedSum(bool streamB) const;
    // Writes the points of every level from index 0 on, up to count.
    void WritePoints(double* x, double* y, int count) const;
    void ReleaseChain();

    std::vector<TCorrelatorLevel> Levels;
    int64_t ClosedBins = 0;  // number of the open first-level bin
    double OpenA = 0.0;      // values of the open first-level bin (the
    double OpenB = 0.0;      //   autocorrelation uses A only)
    int Waiting = 0;         // closed first-level bins not yet taken up by the chain
    int BlockEnd = 0;        // Levels[0].Stored at which the block is full
    int ListLevels = 0;      // the lowest levels, worked as a list of the first level's bins
    double Origin = 0.0;     // start of bin 0
    double InverseWidth = 0.0;
    double BinStart = 0.0;  // the open first-level bin covers BinStart <= t < BinEnd
    double BinEnd = 0.0;
};

class TACNode : public TCorrelatorChain {
public:
    TACNode() = default;
    virtual ~TACNode();

    // Prepares the chain for lagsNeeded output points; the first bin begins
    // at start. Raises rtl::Exception for a width that is not positive or
    // too few points.
    void Init(int lagsNeeded, double start);

    // One weighted event. Events before the open bin are ignored.
    void AddEvent(double time, double weight)
    {
        if (time < BinStart) return;
        if (time >= BinEnd) {
            AddBeyondOpenBin<false>(time, weight, 0.0);
            return;
        }
        OpenA += weight;
    }

    // Closes the last bin, normalises and writes count points over the whole
    // chain: lag times into x (may be null), correlation values into y.
    //  normalize && standard: mean product / squared mean bin value;
    //  normalize && !standard: symmetric form, mean product / (mean of the
    //    earlier partners x mean of the later partners);
    //  !normalize: mean product per bin pair, rescaled to bins of baseWidth
    //    (the first level's width): level k is divided by 4^(k-1).
    // A lag with no bin pair, or with no events on a side, gives 1.0.
    // Frees the chain.
    void Finish(double* x, double* y, bool normalize, bool standard, double baseWidth, int count);

    // The sum of the closed first-level bins.
    double GetSum() const { return ClosedSum(false); }
};

// Crosscorrelation of a stream B against an earlier stream A: lag i pairs B
// in one bin with A i bins earlier.
class TCCNode : public TCorrelatorChain {
public:
    TCCNode() = default;
    virtual ~TCCNode();

    void Init(int lagsNeeded, double start);

    void AddEventA(double time, double weight)
    {
        if (time < BinStart) return;
        if (time >= BinEnd) {
            AddBeyondOpenBin<true>(time, weight, 0.0);
            return;
        }
        OpenA += weight;
    }
    void AddEventB(double time, double weight)
    {
        if (time < BinStart) return;
        if (time >= BinEnd) {
            AddBeyondOpenBin<true>(time, 0.0, weight);
            return;
        }
        OpenB += weight;
    }
    // An event of both streams at once (a weight of 0 for a stream the event
    // is not part of): the same as AddEventA then AddEventB.
    void AddEvent(double time, double weightA, double weightB)
    {
        if (time < BinStart) return;
        if (time >= BinEnd) {
            AddBeyondOpenBin<true>(time, weightA, weightB);
            return;
        }
        OpenA += weightA;
        OpenB += weightB;
    }

    // As TACNode::Finish; normalised values are divided by the product of the
    // mean bin values of A and B.
    void Finish(double* x, double* y, bool normalize, double baseWidth, int count);

    double GetSumA() const { return ClosedSum(false); }
    double GetSumB() const { return ClosedSum(true); }
};
