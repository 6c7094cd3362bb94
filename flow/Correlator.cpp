#include "flow/Correlator.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "rtl/Exceptions.h"
#include "rtl/Room.h"
#include "rtl/Scopeguard.h"

namespace {

// Closed first-level bins gathered before the chain takes them up. Large
// enough that each level's loop runs long, small enough that a level's
// arrays stay in the first-level cache.
constexpr int kBlock = 512;
// Atoms an atom may meet, on average, in the walk over the levels worked as
// lists: autocorrelation, crosscorrelation. The crosscorrelation walks back
// only from the atoms that hold B, so an atom met costs it less on average.
constexpr double kPairsPerAtom[2] = {1.5, 2.5};
// Levels worked as lists at most (their bins are 2^31 first-level bins wide).
constexpr int kMaxLists = 32;

// The line a level's bins are laid out on: bin m at Anchor - m, so that a
// bin's older partners follow it in memory, with empty bins zero. A level
// that has had the line to itself for a few blocks keeps its bins within
// reach on it from one block to the next, each bin wiped once it is out of
// reach, so that it never needs clearing whole: only the slots [DirtyFrom,
// DirtyTo) may hold anything between two blocks. Where levels of many
// chains take turns (the sliding windows, a few blocks each per batch),
// keeping would only leave the next level a wipe to do: each block then
// wipes its bins as it ends, all at once.
struct TLineScratch {
    std::vector<double> Bins;
    int64_t Anchor = 0;
    std::ptrdiff_t DirtyFrom = 0;
    std::ptrdiff_t DirtyTo = 0;
    // The level that used the line last has this stamp in LineStamp (0: no
    // level); its bins within reach are still on it when Holding(). Stamps
    // are never used twice, on any thread.
    uint64_t Stamp = 0;
    // That level's blocks in a row since it came to the line, less one.
    int Turns = 0;

    bool Holding() const { return DirtyTo > DirtyFrom; }
    void Clear()
    {
        if (Holding()) std::fill(Bins.begin() + DirtyFrom, Bins.begin() + DirtyTo, 0.0);
        DirtyFrom = 0;
        DirtyTo = 0;
    }
};

// What a level needs only while it takes up a block: the lines its bins are
// laid out on (one per level of the chain), the pairs a walk notes, the
// lists' table. One set per thread, shared by every chain it runs: tens of
// thousands of sliding windows would otherwise each keep their own, and the
// one set stays in the cache. A chain that runs alone finds its bins still
// on the lines at its next block.
struct TScratch {
    std::vector<TLineScratch> Lines;
    std::vector<int> PairLags;
    std::vector<double> PairValues;
    std::vector<double> Table;
    uint64_t LastStamp = 0;

    TScratch()
    {
        // Each thread draws its stamps from a range of its own.
        static std::atomic<uint64_t> threads{0};
        LastStamp = (threads.fetch_add(1, std::memory_order_relaxed) + 1) << 40;
    }
};

// The thread's scratch is reached through a plain pointer, and freed when
// the thread ends by a thread-specific key of the C library. A thread_local
// scratch would have a destructor, which the C library registers at the
// scratch's first use, in the middle of a pass: out of memory, that
// registration ends the program. The pointer is trivially destructible and
// needs none; the key is made once per process and a thread's value set
// without a registration, and both report a failure, which a pass takes as
// any other memory failure.
thread_local TScratch* HeldScratch = nullptr;

void FreeScratch(void* scratch)
{
    delete static_cast<TScratch*>(scratch);
    HeldScratch = nullptr;
}

[[gnu::noinline, gnu::cold]] TScratch& MakeScratch()
{
    static const pthread_key_t key = [] {
        pthread_key_t made;
        if (pthread_key_create(&made, FreeScratch) != 0) throw std::bad_alloc();
        return made;
    }();
    auto scratch = std::make_unique<TScratch>();
    if (pthread_setspecific(key, scratch.get()) != 0) throw std::bad_alloc();
    HeldScratch = scratch.release();
    return *HeldScratch;
}

TScratch& Scratch()
{
    if (HeldScratch != nullptr) [[likely]]
        return *HeldScratch;
    return MakeScratch();
}

void CheckLevel(double binWidth, int pointsCount, int lagsNeeded, const char* place)
{
    // A zero or negative width would never close a bin; a ring of one bin
    // has no upper half to hand to a next level.
    if (!(binWidth > 0.0) || !std::isfinite(binWidth))
        throw rtl::Exception(std::string(place) + ": the bin width must be positive.");
    if (pointsCount < 1 || (pointsCount < 2 && lagsNeeded > pointsCount))
        throw rtl::Exception(std::string(place) + ": too few points per level.");
}

// Room for `extra` more entries after the stored ones. The size of the
// numbers stands for all the arrays: every array gets its room before any
// of them grows, so that one that cannot leaves them all as they were.
void Reserve(TCorrelatorLevel& level, int extra, bool cross)
{
    const std::size_t needed = static_cast<std::size_t>(level.Stored) + static_cast<std::size_t>(extra);
    if (level.Numbers.size() >= needed) return;
    const std::size_t size = std::max(needed, 2 * level.Numbers.size());
    if (cross)
        rtl::ResizeTogether(size, level.Numbers, level.ValuesA, level.ValuesB);
    else
        rtl::ResizeTogether(size, level.Numbers, level.ValuesA);
}

// The levels' work, written once for both correlators. The autocorrelation
// keeps one value per bin (in ValuesA) and pairs it with itself; the
// crosscorrelation pairs B of a bin with A of the earlier bins.
template <bool Cross>
struct TChain {
    // Takes up the new entries [from, to) of a level that has N lags: sums
    // them (the bins, lag 0, the first bins), pairs each bin's partner with
    // every stored bin 1 to N - 1 bins older that lies on a lag the level
    // reports, and adds them to the next level (`upper`, when there is one).
    // `index` is the level's place in the chain, which names its line.
    static void Take(TCorrelatorLevel& level, std::size_t index, int n, int from, int to, TCorrelatorLevel* upper)
    {
        // Walking back over the stored bins costs a step per bin within
        // reach; laying the bins out on the number line (empty ones zero)
        // costs the lags the level reports per bin, in a straight loop. The
        // walk wins on a sparse level, the line once a bin has about one
        // stored bin within reach per eight lags.
        const int low = std::max(1, level.FirstLag);
        if (low >= n) {
            SumAndMerge(level, n, from, to, upper, nullptr, nullptr);
            return;
        }
        const int64_t* numbers = level.Numbers.data();
        const int64_t span = numbers[to - 1] - numbers[from] + 1;
        const double reach = static_cast<double>(to - from) * (n - 1) / static_cast<double>(span);
        // A number held twice (see ToBins) must not go onto the line, where
        // a bin has one slot.
        if (8.0 * reach > n - low && numbers[from] - (n - 1) > level.DuplicateAt) {
            // The new bins go onto the line as they are summed; with the
            // multiple-tau levels' lags, each is paired there too.
            TScratch& scratch = Scratch();
            if (scratch.Lines.size() <= index) scratch.Lines.resize(index + 1);
            TLineScratch& line = scratch.Lines[index];
            TLine layout = LayOut(level, line, scratch, n, from, to);
            // Whatever leaves the block early (an allocation that fails)
            // leaves the line as clean as it found it: every bin the block
            // may have put on it wiped, and the line no level's.
            rtl::TScopeGuard leave([&line, &level, &layout, to]() noexcept {
                WipeBlock(level, layout, to);
                line.Stamp = 0;
                level.LineStamp = 0;
            });
            layout.Paired = n == 16 && (low == 8 || low == 1);
            SumAndMerge(level, n, from, to, upper, &layout, nullptr);
            if (!layout.Paired) PairOnLine(level, n, low, from, to, layout);
            if (layout.Kept) {
                // The paired levels wiped each bin N - 1 bins before a new
                // one as they went.
                WipeBehind(level, n, layout.Paired ? std::max(layout.First, to - (n - 1)) : layout.First, to, layout);
                KeepOnLine(line, level, layout, to, n);
            } else {
                // The line stays the level's, empty: its next block finds it
                // so when no other level came in between.
                WipeBlock(level, layout, to);
            }
            leave.Commit();
        } else {
            // The line no longer holds this level's bins within reach.
            level.LineStamp = 0;
            TWalk walk(level, n, low);
            SumAndMerge(level, n, from, to, upper, nullptr, &walk);
            walk.Drain();
        }
    }

    // The walk for sparse levels. The two stored bins before each bin are
    // looked at without a branch, the products noted in a list and added
    // afterwards (in the same order); only when the second is still within
    // reach are the older ones walked. On a sparse level whether a bin has
    // a partner at all is a coin toss, which a branch would guess wrong
    // half the time.
    struct TWalk {
        double* __restrict Products = nullptr;
        int* __restrict Lags = nullptr;
        double* __restrict Values = nullptr;
        int Count = 0;
        int Limit = 0;
        int N = 0;
        int Low = 0;

        TWalk() = default;
        TWalk(TCorrelatorLevel& level, int n, int low) : N(n), Low(low)
        {
            // Room for the pairs of a stretch of bins, drained whenever the
            // next bin could overfill it.
            const std::size_t room = static_cast<std::size_t>(2 * kBlock + 2 * n);
            TScratch& scratch = Scratch();
            if (scratch.PairLags.size() < room) {
                // Both lists' room first: the size of the lags tells the
                // next block that the values have room too, so neither
                // grows until both can.
                scratch.PairLags.reserve(room);
                scratch.PairValues.reserve(room);
                scratch.PairLags.resize(room);
                scratch.PairValues.resize(room);
            }
            Products = level.Products.data();
            Lags = scratch.PairLags.data();
            Values = scratch.PairValues.data();
            Limit = static_cast<int>(room) - n;
        }
        void Drain()
        {
            for (int i = 0; i < Count; ++i) Products[Lags[i]] += Values[i];
            Count = 0;
        }
        void Step(const int64_t* __restrict numbers, const double* __restrict a, int j, int64_t number, double partner)
        {
            int count = Count;
            int older = j - 1;
            if (j >= 2) {
                const int64_t lag1 = number - numbers[j - 1];
                const int64_t lag2 = number - numbers[j - 2];
                Lags[count] = static_cast<int>(lag1 < N ? lag1 : 0);
                Values[count] = partner * a[j - 1];
                count += (lag1 >= Low) & (lag1 < N);
                Lags[count] = static_cast<int>(lag2 < N ? lag2 : 0);
                Values[count] = partner * a[j - 2];
                count += (lag2 >= Low) & (lag2 < N);
                older = lag2 < N ? j - 3 : -1;
            }
            for (int k = older; k >= 0; --k) {
                const int64_t lag = number - numbers[k];
                if (lag >= N) break;
                if (lag >= Low) {
                    Lags[count] = static_cast<int>(lag);
                    Values[count++] = partner * a[k];
                }
            }
            Count = count;
            if (count > Limit) Drain();
        }
    };

    // A level's line for one block: the stored bins within reach of the
    // new ones are on it, and the new ones go onto it as they are summed.
    struct TLine {
        double* Bins;
        int64_t Anchor;
        int First;            // the first stored bin on the line
        std::ptrdiff_t Last;  // its last slot
        bool Kept = false;    // the bins within reach stay on the line after the block
        bool Paired = false;  // the bins are paired as they go onto the line
    };

    // Readies the level's line for the new bins [from, to).
    static TLine LayOut(TCorrelatorLevel& level, TLineScratch& line, TScratch& scratch, int n, int from, int to)
    {
        const int64_t* numbers = level.Numbers.data();
        const int64_t last = numbers[to - 1];
        // No other level used the line since this one's last block: the
        // level runs alone. From its third block in a row on it keeps its
        // bins on the line.
        const bool alone = level.LineStamp != 0 && level.LineStamp == line.Stamp;
        // Still there, with room for the new bins: the level keeps exactly
        // the bins the line holds.
        if (alone && line.Holding() && last <= line.Anchor)
            return {line.Bins.data(), line.Anchor, 0, static_cast<std::ptrdiff_t>(line.Bins.size()) - 1, true};
        // Otherwise what is on it (this level's bins, or another's) is
        // wiped and the line anchored anew, with room for many blocks. A
        // longer line is made first: a line that cannot grow is left as it
        // was, still the level's that had it.
        const int64_t base = numbers[from] - (n - 1);  // the oldest bin the new ones reach
        const std::size_t needed = static_cast<std::size_t>(last - base + 1);
        if (line.Bins.size() < needed) {
            std::vector<double> longer(std::max<std::size_t>(4 * needed, 1024), 0.0);
            line.Bins.swap(longer);
            line.DirtyFrom = 0;
            line.DirtyTo = 0;
        }
        line.Clear();
        if (alone) {
            ++line.Turns;
        } else {
            level.LineStamp = line.Stamp = ++scratch.LastStamp;
            line.Turns = 0;
        }
        const bool keep = line.Turns >= 2;
        line.Anchor = base + static_cast<int64_t>(line.Bins.size()) - 1;
        int first = from;
        while (first > 0 && numbers[first - 1] >= base) --first;
        const double* a = level.ValuesA.data();
        double* bins = line.Bins.data();
        for (int j = first; j < from; ++j) bins[line.Anchor - numbers[j]] = a[j];
        return {bins, line.Anchor, first, static_cast<std::ptrdiff_t>(line.Bins.size()) - 1, keep};
    }

    // The bins [layout.First, to) of the block wiped off the line.
    static void WipeBlock(const TCorrelatorLevel& level, const TLine& layout, int to)
    {
        const int64_t* numbers = level.Numbers.data();
        for (int j = layout.First; j < to; ++j) layout.Bins[layout.Anchor - numbers[j]] = 0.0;
    }

    // The bins within reach of a later block (no more than N - 1 slots from
    // the newest) stay on the line.
    static void KeepOnLine(TLineScratch& line, const TCorrelatorLevel& level, const TLine& layout, int to, int n)
    {
        const std::ptrdiff_t newest =
            static_cast<std::ptrdiff_t>(layout.Anchor - level.Numbers[static_cast<std::size_t>(to - 1)]);
        line.DirtyFrom = newest;
        line.DirtyTo = std::min<std::ptrdiff_t>(newest + n - 1, layout.Last + 1);
    }

    // The products of the new bins [from, to) on the line.
    static void PairOnLine(TCorrelatorLevel& level, int n, int low, int from, int to, const TLine& layout)
    {
        const int64_t* __restrict numbers = level.Numbers.data();
        const double* __restrict a = level.ValuesA.data();
        const double* __restrict partners = Cross ? level.ValuesB.data() : a;
        double* bins = layout.Bins;
        double* products = level.Products.data();
        const TRows rows{numbers, partners, layout.Anchor, layout.First, layout.Last};
        // A linear grid has a hundred or more lags per bin. They are taken
        // sixteen at a time, two to a register, their sums kept in
        // registers over all the new bins; each lag's sum still gets the
        // products in bin order, each rounded before it is added, so the
        // sums are those of one lag at a time.
        typedef double TPair __attribute__((vector_size(16)));
        constexpr int kBlockPairs = 8;
        int lag = low;
        for (; lag + 2 * kBlockPairs <= n; lag += 2 * kBlockPairs) {
            TPair sums[kBlockPairs];
#pragma GCC unroll 8
            for (int k = 0; k < kBlockPairs; ++k) std::memcpy(&sums[k], products + lag + 2 * k, sizeof(TPair));
            for (int i = from; i < to; ++i) {
                const double* row = bins + rows.Row(i) + lag;
                const TPair factor = {partners[i], partners[i]};
#pragma GCC unroll 8
                for (int k = 0; k < kBlockPairs; ++k) {
                    TPair older;
                    std::memcpy(&older, row + 2 * k, sizeof(TPair));
                    sums[k] += factor * older;
                }
            }
#pragma GCC unroll 8
            for (int k = 0; k < kBlockPairs; ++k) std::memcpy(products + lag + 2 * k, &sums[k], sizeof(TPair));
        }
        if (lag < n) {
            for (int i = from; i < to; ++i) {
                const double* row = bins + rows.Row(i);
                const double p = partners[i];
                const TPair factor = {p, p};
                int rest = lag;
                for (; rest + 2 <= n; rest += 2) {
                    TPair older;
                    TPair sum;
                    std::memcpy(&older, row + rest, sizeof(TPair));
                    std::memcpy(&sum, products + rest, sizeof(TPair));
                    sum += factor * older;
                    std::memcpy(products + rest, &sum, sizeof(TPair));
                }
                if (rest < n) products[rest] += p * row[rest];
            }
        }
    }

    // After a block whose bins stay on the line: wipes the bins from
    // `first` on that no later bin can reach (the oldest ones: the bins
    // left are exactly those the level keeps).
    static void WipeBehind(const TCorrelatorLevel& level, int n, int first, int to, const TLine& layout)
    {
        const int64_t* numbers = level.Numbers.data();
        const int64_t oldest = numbers[to - 1] - (n - 2);
        for (int i = first; i < to && numbers[i] < oldest; ++i)
            layout.Bins[static_cast<std::ptrdiff_t>(layout.Anchor - numbers[i])] = 0.0;
    }

    // Where the rows of the bins start on the line, and which slot to wipe
    // after bin i: where no stored bin lies N - 1 bins before it, the
    // line's last slot (Spare), at most the oldest bin the first new one
    // reaches, which no later one does.
    struct TRows {
        const int64_t* Numbers;
        const double* Partners;
        int64_t Anchor;
        int First;
        std::ptrdiff_t Spare;

        std::ptrdiff_t Row(int i) const { return static_cast<std::ptrdiff_t>(Anchor - Numbers[i]); }
        std::ptrdiff_t Wiped(int i, int n) const
        {
            const int out = i - (n - 1);
            return out >= First ? Row(out) : Spare;
        }
    };

    // The multiple-tau levels' pairing on the line, with the lags known to
    // the compiler: the products stay in registers over the whole block,
    // two lags to a register. (Left to itself the compiler vectorises over
    // the bins instead, gathering every partner from two places.) Each bin
    // is paired as soon as it is on the line; a stored bin N - 1 bins before
    // it is out of reach of every later one, and is wiped then.
    template <int N, int Low>
    struct TLinePairs {
        typedef double TPair __attribute__((vector_size(16)));
        static constexpr int kPairs = (N - Low) / 2;
        static constexpr bool kOdd = (N - Low) % 2 != 0;
        TPair Sums[kPairs];
        double Odd = 0.0;
        double* Products;
        TRows Rows;
        double* Bins;

        TLinePairs(TCorrelatorLevel& level, const TLine& layout)
            : Products(level.Products.data()),
              Rows{level.Numbers.data(), nullptr, layout.Anchor, layout.First, layout.Last},
              Bins(layout.Bins)
        {
            for (int i = 0; i < kPairs; ++i) std::memcpy(&Sums[i], Products + Low + 2 * i, sizeof(TPair));
            if constexpr (kOdd) Odd = Products[N - 1];
        }
        // The bin at slot `at` of the line, with partner value p (the caller
        // wipes the bin it puts out of reach).
        void Pair(std::ptrdiff_t at, double p)
        {
            const TPair factor = {p, p};
            const double* row = Bins + at + Low;
            for (int i = 0; i < kPairs; ++i) {
                TPair older;
                std::memcpy(&older, row + 2 * i, sizeof(TPair));
                Sums[i] += factor * older;
            }
            if constexpr (kOdd) Odd += p * row[N - Low - 1];
        }
        void Keep()
        {
            for (int i = 0; i < kPairs; ++i) std::memcpy(Products + Low + 2 * i, &Sums[i], sizeof(TPair));
            if constexpr (kOdd) Products[N - 1] = Odd;
        }
    };

    // Sums entries [from, to) of a level (the bins, lag 0, the first bins)
    // and, when `upper` is given, adds them to the next level: bin j goes
    // into bin j / 2, and the next level's open bin closes, to be stored,
    // when an entry falls into a later bin. One loop for both: each is a
    // chain of additions waiting on the one before, and chains side by side
    // take the time of one.
    // What SumAndMerge does for the pairing besides: nothing, lay the bins
    // out on the line, or walk.
    enum class TPairing { None, Line, Walk, Line16Low8, Line16Low1 };

    static void SumAndMerge(TCorrelatorLevel& level, int n, int from, int to, TCorrelatorLevel* upper,
                            const TLine* layout, TWalk* walk)
    {
        if (upper != nullptr)
            SumAndMerge<true>(level, n, from, to, upper, layout, walk);
        else
            SumAndMerge<false>(level, n, from, to, upper, layout, walk);
    }

    template <bool Merging>
    static void SumAndMerge(TCorrelatorLevel& level, int n, int from, int to, TCorrelatorLevel* upper,
                            const TLine* layout, TWalk* walk)
    {
        TWalk idle;
        if (layout != nullptr && layout->Paired && level.FirstLag == 0)
            SumAndMerge<Merging, TPairing::Line16Low1>(level, n, from, to, upper, *layout, idle);
        else if (layout != nullptr && layout->Paired)
            SumAndMerge<Merging, TPairing::Line16Low8>(level, n, from, to, upper, *layout, idle);
        else if (layout != nullptr)
            SumAndMerge<Merging, TPairing::Line>(level, n, from, to, upper, *layout, idle);
        else if (walk != nullptr)
            SumAndMerge<Merging, TPairing::Walk>(level, n, from, to, upper, TLine{nullptr, 0, 0, 0}, *walk);
        else
            SumAndMerge<Merging, TPairing::None>(level, n, from, to, upper, TLine{nullptr, 0, 0, 0}, idle);
    }

    template <bool Merging, TPairing Pairing>
    static void SumAndMerge(TCorrelatorLevel& level, int n, int from, int to, TCorrelatorLevel* upper,
                            const TLine& layout, TWalk& walk)
    {
        // Whether the next level's open bin closes is predictable where
        // nearly every bin closes it (the lower levels of a sparse stream):
        // a branch then spares the wait on the open bin's sum. Elsewhere it
        // is a coin toss, and a branch-free step is cheaper.
        const bool predicted = Merging && upper->Closing >= 0.9;
        // Upper levels report no lag 0.
        if (level.FirstLag == 0) {
            if (predicted)
                SumAndMerge<Merging, Pairing, true, true>(level, n, from, to, upper, layout, walk);
            else
                SumAndMerge<Merging, Pairing, false, true>(level, n, from, to, upper, layout, walk);
        } else {
            if (predicted)
                SumAndMerge<Merging, Pairing, true, false>(level, n, from, to, upper, layout, walk);
            else
                SumAndMerge<Merging, Pairing, false, false>(level, n, from, to, upper, layout, walk);
        }
    }

    // Each on its own: the loop's registers then owe nothing to its caller.
    template <bool Merging, TPairing Pairing, bool Predicted, bool LagZero>
    [[gnu::noinline]] static void SumAndMerge(TCorrelatorLevel& level, int n, int from, int to, TCorrelatorLevel* upper,
                                              const TLine& layout, TWalk& walk)
    {
        // One more for the open bin stored when the chain finishes.
        if (Merging) Reserve(*upper, to - from + 1, Cross);
        const int64_t* __restrict numbers = level.Numbers.data();
        const double* __restrict a = level.ValuesA.data();
        const double* __restrict b = Cross ? level.ValuesB.data() : a;
        double* __restrict bins = layout.Bins;
        const int64_t anchor = layout.Anchor;
        double sumA = level.SumA;
        double sumB = level.SumB;
        double lagZero = level.Products[0];
        TMerge merge(upper);
        constexpr bool kFused = Pairing == TPairing::Line16Low8 || Pairing == TPairing::Line16Low1;
        using TFused = TLinePairs<16, Pairing == TPairing::Line16Low1 ? 1 : 8>;
        std::conditional_t<kFused, TFused, char> pairs = [&] {
            if constexpr (kFused)
                return TFused(level, layout);
            else
                return '\0';
        }();
        // Bin j; from the (N-1)-th bin on the line on, the bin it puts out
        // of reach is known to be stored there, and the step needs no test.
        auto step = [&]<bool Guarded>(int j) __attribute__((always_inline))
        {
            // Read once: the line may overlap nothing, but the compiler
            // cannot know and would read them again after each store.
            const int64_t number = numbers[j];
            const double valueA = a[j];
            const double valueB = Cross ? b[j] : valueA;
            sumA += valueA;
            if constexpr (Cross) sumB += valueB;
            if constexpr (LagZero) lagZero += valueB * valueA;
            if constexpr (Pairing == TPairing::Line) bins[anchor - number] = valueA;
            if constexpr (kFused) {
                const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(anchor - number);
                pairs.Bins[at] = valueA;
                pairs.Pair(at, valueB);
                pairs.Bins[Guarded ? pairs.Rows.Wiped(j, 16) : pairs.Rows.Row(j - 15)] = 0.0;
            }
            if constexpr (Pairing == TPairing::Walk) walk.Step(numbers, a, j, number, valueB);
            if constexpr (Merging) {
                if constexpr (Predicted)
                    merge.AddPredicted(number >> 1, valueA, valueB);
                else
                    merge.Add(number >> 1, valueA, valueB);
            }
        };
        int split = to;
        if constexpr (kFused) split = std::clamp(pairs.Rows.First + 15, from, to);
        for (int j = from; j < split; ++j) step.template operator()<true>(j);
        for (int j = split; j < to; ++j) step.template operator()<false>(j);
        if constexpr (kFused) pairs.Keep();
        level.SumA = sumA;
        level.SumB = sumB;
        if (LagZero) level.Products[0] = lagZero;
        // Only the first bins of the pass are watched; a bin may come in
        // parts.
        if (!Cross)
            for (int j = from; j < to && numbers[j] < n; ++j)
                level.Monitor[static_cast<std::size_t>(numbers[j])] += a[j];
        if constexpr (Merging) {
            const int added = static_cast<int>(merge.Stored) - upper->Stored;
            upper->Closing = static_cast<double>(added) / static_cast<double>(to - from);
            merge.Keep(*upper);
        }
    }

    // The next level's side of SumAndMerge, in registers.
    struct TMerge {
        int64_t* __restrict Numbers = nullptr;
        double* __restrict A = nullptr;
        double* __restrict B = nullptr;
        int64_t Open = 0;
        double OpenA = 0.0;
        double OpenB = 0.0;
        std::ptrdiff_t Stored = 0;  // (pointer-wide: no widening at every store)

        explicit TMerge(TCorrelatorLevel* upper)
        {
            if (upper == nullptr) return;
            Numbers = upper->Numbers.data();
            A = upper->ValuesA.data();
            B = Cross ? upper->ValuesB.data() : nullptr;
            Open = upper->OpenNumber;
            OpenA = upper->OpenA;
            OpenB = upper->OpenB;
            Stored = upper->Stored;
        }
        // The open bin is written every time and kept only when it closed;
        // the open sum restarts by masking it to zero. (Written as a choice,
        // the compiler turns it into a branch.)
        [[gnu::always_inline]] void Add(int64_t into, double a, double b)
        {
            // One comparison for both: 1 when the open bin closes, and the
            // mask all ones when it stays open.
            const uint64_t closes = into != Open ? 1 : 0;
            const uint64_t keep = closes - 1;
            Numbers[Stored] = Open;
            A[Stored] = OpenA;
            if constexpr (Cross) B[Stored] = OpenB;
            Stored += static_cast<std::ptrdiff_t>(closes);
            OpenA = std::bit_cast<double>(std::bit_cast<uint64_t>(OpenA) & keep) + a;
            if constexpr (Cross) OpenB = std::bit_cast<double>(std::bit_cast<uint64_t>(OpenB) & keep) + b;
            Open = into;
        }
        [[gnu::always_inline]] void AddPredicted(int64_t into, double a, double b)
        {
            if (into != Open) {
                Numbers[Stored] = Open;
                A[Stored] = OpenA;
                if constexpr (Cross) B[Stored] = OpenB;
                ++Stored;
                Open = into;
                OpenA = a;
                if constexpr (Cross) OpenB = b;
            } else {
                OpenA += a;
                if constexpr (Cross) OpenB += b;
            }
        }
        void Keep(TCorrelatorLevel& upper) const
        {
            upper.Stored = static_cast<int>(Stored);
            upper.OpenNumber = Open;
            upper.OpenA = OpenA;
            upper.OpenB = OpenB;
        }
    };

    // Keeps only the entries a later bin can still reach (no more than
    // N - 2 bins before the newest), moved to the front. The first level's
    // entries are kept for the reach of a level `shift` levels up.
    static void Trim(TCorrelatorLevel& level, int n, int shift = 0)
    {
        const int stored = level.Stored;
        if (stored == 0) return;
        const int64_t* numbers = level.Numbers.data();
        const int64_t reach = ((numbers[stored - 1] + 1) >> shift) - (n - 1);
        const int64_t oldest = reach > 0 ? reach << shift : 0;
        int first = stored - 1;
        if (shift == 0) {
            // At most N - 1 bins are kept, one of them perhaps held twice
            // (see ToBins): the first kept is among the last N + 1 entries,
            // looked for from the end of their halves that holds it, so that
            // a dense level (most kept) and a sparse one (few kept) each
            // take a few steps.
            const int start = std::max(0, stored - n - 1);
            const int middle = start + (stored - start) / 2;
            // Either way the middle entry stops the search.
            if (numbers[middle] < oldest) {
                first = stored - 1;
                while (numbers[first - 1] >= oldest) --first;
            } else {
                first = start;
                while (numbers[first] < oldest) ++first;
            }
        } else {
            while (first > 0 && numbers[first - 1] >= oldest) --first;
            if (numbers[first] < oldest) ++first;
        }
        const int kept = stored - first;
        if (first > 0 && kept > 0) {
            std::memmove(level.Numbers.data(), numbers + first, static_cast<std::size_t>(kept) * sizeof(int64_t));
            std::memmove(level.ValuesA.data(), level.ValuesA.data() + first,
                         static_cast<std::size_t>(kept) * sizeof(double));
            if constexpr (Cross)
                std::memmove(level.ValuesB.data(), level.ValuesB.data() + first,
                             static_cast<std::size_t>(kept) * sizeof(double));
        }
        level.Stored = kept;
    }

    // The sparse levels at the bottom of the chain are worked as a list of
    // the first level's bins (the atoms) rather than each as bins of its
    // own: a bin's products are sums of products of the atoms in it, so one
    // walk back over the atoms within reach of the highest of those levels
    // finds every pair once and adds its product to the level (or two)
    // whose lags it falls on. Where an atom rarely has a partner within
    // reach, that spares each level its own list, sums, pairing and merge;
    // the first level that is worked as bins takes the atoms merged to its
    // width directly. How many levels are lists follows the density of
    // each block (kPairsPerAtom): a level becomes a list once the walk
    // would meet few atoms more, and goes back to bins once it would meet
    // many.

    // Pairs and sums the atoms [from, to) on the `lists` lowest levels and
    // merges them into the first level worked as bins (`upper`, if any).
    static void TakeAsList(std::vector<TCorrelatorLevel>& levels, int n, int lists, int from, int to,
                           TCorrelatorLevel* upper)
    {
        TCorrelatorLevel& first = levels[0];
        const int64_t* __restrict numbers = first.Numbers.data();
        const double* __restrict a = first.ValuesA.data();
        const double* __restrict b = Cross ? first.ValuesB.data() : a;
        const int top = lists - 1;
        // The lists' products side by side, a row of N + 1 lags per level
        // and one more row above them: a pair adds to its two levels
        // without asking whether its lags are ones they report, those that
        // are not go to slots nobody reads.
        const std::size_t stride = static_cast<std::size_t>(n) + 1;
        std::vector<double>& table = Scratch().Table;
        table.assign(stride * static_cast<std::size_t>(lists + 1), 0.0);
        for (int k = 0; k < lists; ++k) {
            const TCorrelatorLevel& level = levels[static_cast<std::size_t>(k)];
            const int low = std::max(1, level.FirstLag);
            std::copy(level.Products.begin() + low, level.Products.begin() + n, table.begin() + k * stride + low);
        }
        double* __restrict products = table.data();
        const int lagWidth = std::bit_width(static_cast<unsigned>(n - 1));
        // So, by the highest bit set in a distance: the lower of the two
        // levels and its row of the table. (No distance within reach of the
        // lists falls above the highest list.)
        // A distance within reach is below N 2^top, so its highest bit is
        // below lagWidth + top: the rest of the table is never read.
        int shiftOf[64];
        double* rowOf[64];
        const int bits = std::min(64, lagWidth + top + 1);
        for (int bit = 0; bit < bits; ++bit) {
            shiftOf[bit] = std::clamp(bit + 1 - lagWidth, 0, top);
            rowOf[bit] = products + static_cast<std::size_t>(shiftOf[bit]) * stride;
        }
        // The start of an atom's bin on the highest list, and N - 1 such
        // bins in first-level bins.
        const int64_t topMask = ~((int64_t{1} << top) - 1);
        const int64_t topSpan = static_cast<int64_t>(n - 1) << top;
        double sumA = first.SumA;
        double sumB = first.SumB;
        double blockA = 0.0;
        double blockB = 0.0;
        double lagZero = first.Products[0];
        for (int j = from; j < to; ++j) {
            const int64_t number = numbers[j];
            const double partner = b[j];
            sumA += a[j];
            blockA += a[j];
            if constexpr (Cross) {
                sumB += partner;
                blockB += partner;
            }
            lagZero += partner * a[j];
            // A bin without B pairs with nothing (only B is paired with
            // earlier A).
            if (Cross && (std::bit_cast<uint64_t>(partner) << 1) == 0) continue;
            // Atoms before `reach` are N or more bins away on every list.
            const int64_t reach = (number & topMask) - topSpan;
            for (int i = j - 1; i >= 0 && numbers[i] >= reach; --i) {
                const int64_t older = numbers[i];
                const double product = partner * a[i];
                // number > older: the atoms are distinct bins.
                const int bit = 63 ^ __builtin_clzll(static_cast<uint64_t>(number - older));
                const int k = shiftOf[bit];
                const int64_t bin = number >> k;
                const int64_t olderBin = older >> k;
                double* row = rowOf[bit];
                row[bin - olderBin] += product;
                row[static_cast<std::ptrdiff_t>(stride) + (bin >> 1) - (olderBin >> 1)] += product;
            }
        }
        for (int k = 0; k < lists; ++k) {
            TCorrelatorLevel& level = levels[static_cast<std::size_t>(k)];
            const int low = std::max(1, level.FirstLag);
            std::copy(table.begin() + k * stride + low, table.begin() + k * stride + n, level.Products.begin() + low);
        }
        first.SumA = sumA;
        first.SumB = sumB;
        if (first.FirstLag == 0) first.Products[0] = lagZero;
        for (int k = 1; k < lists; ++k) {
            levels[static_cast<std::size_t>(k)].SumA += blockA;
            levels[static_cast<std::size_t>(k)].SumB += blockB;
        }
        // Only the first bins of each level are watched.
        if (!Cross) {
            const int64_t watched = static_cast<int64_t>(n) << top;
            for (int j = from; j < to && numbers[j] < watched; ++j)
                for (int k = 0; k < lists; ++k) {
                    const int64_t bin = numbers[j] >> k;
                    if (bin < n) levels[static_cast<std::size_t>(k)].Monitor[static_cast<std::size_t>(bin)] += a[j];
                }
        }
        if (upper == nullptr) return;
        Reserve(*upper, to - from + 1, Cross);
        TMerge merge(upper);
        const bool predicted = upper->Closing >= 0.9;
        for (int j = from; j < to; ++j) {
            if (predicted)
                merge.AddPredicted(numbers[j] >> lists, a[j], b[j]);
            else
                merge.Add(numbers[j] >> lists, a[j], b[j]);
        }
        upper->Closing =
            static_cast<double>(static_cast<int>(merge.Stored) - upper->Stored) / static_cast<double>(to - from);
        merge.Keep(*upper);
    }

    // Level k, worked as bins so far, becomes a list: its open bin is
    // closed as it stands and taken up (the atoms in it are not paired on
    // this level yet, the atoms after it will be as a list), and its own
    // bins are let go.
    static void ToList(std::vector<TCorrelatorLevel>& levels, int n, std::size_t k, int atoms)
    {
        TCorrelatorLevel& level = levels[k];
        if (k > 0) {
            const uint64_t bits =
                std::bit_cast<uint64_t>(level.OpenA) | (Cross ? std::bit_cast<uint64_t>(level.OpenB) : 0);
            if ((bits << 1) != 0) {
                Reserve(level, 1, Cross);
                const std::size_t at = static_cast<std::size_t>(level.Stored++);
                level.Numbers[at] = level.OpenNumber;
                level.ValuesA[at] = level.OpenA;
                if (Cross) level.ValuesB[at] = level.OpenB;
                TCorrelatorLevel* upper = k + 1 < levels.size() ? &levels[k + 1] : nullptr;
                Take(level, k, n, level.Stored - 1, level.Stored, upper);
                Trim(level, n);
            }
            level.OpenA = 0.0;
            level.OpenB = 0.0;
        }
        // The first level's bins are the atoms themselves.
        if (k > 0) level.Stored = 0;
        level.DuplicateAt = -1;
        level.LineStamp = 0;
    }

    // Level k, a list so far, is worked as bins again: its bins within reach
    // are made from the atoms before `atoms` (all paired on it already) and
    // its open bin starts empty. The atoms after them that fall into the
    // newest of those bins come in as a second entry with its number.
    static void ToBins(std::vector<TCorrelatorLevel>& levels, int n, std::size_t k, int atoms)
    {
        TCorrelatorLevel& level = levels[k];
        level.DuplicateAt = -1;
        level.LineStamp = 0;
        if (k == 0) return;
        level.Stored = 0;
        level.OpenA = 0.0;
        level.OpenB = 0.0;
        if (atoms == 0) return;
        const TCorrelatorLevel& first = levels[0];
        const int64_t* numbers = first.Numbers.data();
        const int shift = static_cast<int>(k);
        const int64_t newest = numbers[atoms - 1] >> shift;
        const int64_t oldest = ((numbers[atoms - 1] + 1) >> shift) - (n - 1);
        int j = atoms;
        while (j > 0 && (numbers[j - 1] >> shift) >= oldest) --j;
        Reserve(level, atoms - j + 1, Cross);
        int stored = 0;
        for (; j < atoms; ++j) {
            const int64_t number = numbers[j] >> shift;
            if (stored == 0 || level.Numbers[static_cast<std::size_t>(stored - 1)] != number) {
                level.Numbers[static_cast<std::size_t>(stored)] = number;
                level.ValuesA[static_cast<std::size_t>(stored)] = 0.0;
                if (Cross) level.ValuesB[static_cast<std::size_t>(stored)] = 0.0;
                ++stored;
            }
            level.ValuesA[static_cast<std::size_t>(stored - 1)] += first.ValuesA[static_cast<std::size_t>(j)];
            if (Cross)
                level.ValuesB[static_cast<std::size_t>(stored - 1)] += first.ValuesB[static_cast<std::size_t>(j)];
        }
        level.Stored = stored;
        level.OpenNumber = newest;
        level.DuplicateAt = newest;
    }

    // The atoms the walk meets for the atoms [from, to) with `count`
    // levels worked as lists: those within reach of the highest, counted
    // for every sixteenth atom (the count takes a branch per atom met that
    // is as hard to guess as the walk's).
    static double Met(const TCorrelatorLevel& first, int n, int count, int from, int to)
    {
        const int64_t* numbers = first.Numbers.data();
        const int top = count - 1;
        int64_t met = 0;
        int i = 0;
        for (int j = from; j < to; j += 16) {
            const int64_t reach = std::max<int64_t>((numbers[j] >> top) - (n - 1), 0) << top;
            while (numbers[i] < reach) ++i;
            met += j - i;
        }
        return 16.0 * static_cast<double>(met);
    }

    // How many of the lowest levels to work as lists for a block of atoms
    // [from, to), given `lists` for the block before: at most one more (the
    // first level keeps the atoms within reach of one level above the
    // lists), fewer where the walk would meet too many atoms.
    static int ListsFor(const std::vector<TCorrelatorLevel>& levels, int n, int lists, int from, int to)
    {
        const TCorrelatorLevel& first = levels[0];
        const double atoms = static_cast<double>(to - from);
        // Beyond the first level, a pair falls on at most two levels when N
        // is a power of two (at least 4), which TakeAsList relies on.
        const bool twoLevels = n >= 4 && (n & (n - 1)) == 0;
        const int most = std::min(static_cast<int>(levels.size()), twoLevels ? kMaxLists : 1);
        if (lists == 0) return most > 0 && Met(first, n, 1, from, to) <= kPairsPerAtom[Cross] * atoms ? 1 : 0;
        double met = Met(first, n, lists, from, to);
        int wanted = lists;
        while (wanted > 0 && met > 2.0 * kPairsPerAtom[Cross] * atoms)
            met = --wanted > 0 ? Met(first, n, wanted, from, to) : 0.0;
        // One more level doubles the reach, and about the atoms met.
        if (wanted == lists && lists < most && 2.0 * met <= kPairsPerAtom[Cross] * atoms) ++wanted;
        return wanted;
    }

    // Takes up the `waiting` newest entries of the first level through the
    // whole chain; `lists` is the number of the lowest levels worked as
    // lists, updated for the block. Finishing, every level's open bin is
    // stored as well (a bin of zero only tells the levels above how far time
    // went) and the lists are kept whole for the normalisation.
    static void Flush(std::vector<TCorrelatorLevel>& levels, int n, int waiting, bool finishing, int& lists)
    {
        const std::size_t count = levels.size();
        TCorrelatorLevel& first = levels[0];
        if (finishing) {
            Reserve(first, 1, Cross);
            const std::size_t at = static_cast<std::size_t>(first.Stored++);
            first.Numbers[at] = first.OpenNumber;
            first.ValuesA[at] = first.OpenA;
            if (Cross) first.ValuesB[at] = first.OpenB;
            ++waiting;
        }
        const int atoms = first.Stored - waiting;
        // Where the new entries of the lowest level worked as bins begin,
        // when a level closing as it becomes a list adds to them.
        int bottomFrom = -1;
        if (!finishing && waiting > 0) {
            const int wanted = ListsFor(levels, n, lists, atoms, first.Stored);
            for (int k = lists - 1; k >= wanted; --k) ToBins(levels, n, static_cast<std::size_t>(k), atoms);
            if (wanted > lists) {
                if (static_cast<std::size_t>(wanted) < count)
                    bottomFrom = levels[static_cast<std::size_t>(wanted)].Stored;
                ToList(levels, n, static_cast<std::size_t>(lists), atoms);
            }
            lists = wanted;
        }
        const std::size_t bottom = static_cast<std::size_t>(lists);
        int from = atoms;
        if (lists > 0) {
            TCorrelatorLevel* upper = bottom < count ? &levels[bottom] : nullptr;
            from = bottomFrom >= 0 ? bottomFrom : upper != nullptr ? upper->Stored : 0;
            if (waiting > 0) TakeAsList(levels, n, lists, atoms, first.Stored, upper);
            if (!finishing) Trim(first, n, static_cast<int>(std::min(bottom, count - 1)));
        }
        for (std::size_t k = bottom; k < count; ++k) {
            TCorrelatorLevel& level = levels[k];
            if (finishing && k > 0) {
                Reserve(level, 1, Cross);
                const std::size_t at = static_cast<std::size_t>(level.Stored++);
                level.Numbers[at] = level.OpenNumber;
                level.ValuesA[at] = level.OpenA;
                if (Cross) level.ValuesB[at] = level.OpenB;
            }
            const int to = level.Stored;
            // Nothing new here, so nothing new above.
            if (to == from) return;
            int upperFrom = 0;
            TCorrelatorLevel* upper = nullptr;
            if (k + 1 < count) {
                upper = &levels[k + 1];
                upperFrom = upper->Stored;
            }
            Take(level, k, n, from, to, upper);
            if (!finishing) Trim(level, n);
            from = upperFrom;
        }
    }

    // After the finishing Flush: the bins elapsed on each level (the open
    // bin counts when it holds anything) and the values of its newest N
    // bins, newest first, from its entries (a level worked as a list: from
    // the atoms).
    static void Close(std::vector<TCorrelatorLevel>& levels, int n, int lists, int64_t open,
                      std::vector<double>& newest)
    {
        for (std::size_t k = 0; k < levels.size(); ++k) {
            TCorrelatorLevel& level = levels[k];
            const bool listed = static_cast<int>(k) < lists;
            const TCorrelatorLevel& source = listed ? levels[0] : level;
            const int shift = listed ? static_cast<int>(k) : 0;
            // (A chain may have far more levels than an int64_t has bits.)
            const int64_t top = k < 63 ? open >> k : 0;
            double openA = 0.0;
            double openB = 0.0;
            int j = source.Stored - 1;
            for (; j >= 0 && (source.Numbers[static_cast<std::size_t>(j)] >> shift) == top; --j) {
                openA += source.ValuesA[static_cast<std::size_t>(j)];
                if (Cross) openB += source.ValuesB[static_cast<std::size_t>(j)];
            }
            const bool holds = openA != 0.0 || (Cross && openB != 0.0);
            level.ClosedBins = top + (holds ? 1 : 0);
            if (Cross) continue;
            // Bin ClosedBins - 1 - i for i < N.
            double* values = newest.data() + k * static_cast<std::size_t>(n);
            const int64_t last = level.ClosedBins - 1;
            for (j = source.Stored - 1; j >= 0; --j) {
                const int64_t lag = last - (source.Numbers[static_cast<std::size_t>(j)] >> shift);
                if (lag >= n) break;
                if (lag >= 0) values[lag] += source.ValuesA[static_cast<std::size_t>(j)];
            }
        }
    }
};

}  // namespace

// ------------------------------------------------------- TCorrelatorChain

void TCorrelatorChain::InitChain(int lagsNeeded, double start, bool monitor, const char* place)
{
    CheckLevel(BinWidth, PointsCount, lagsNeeded, place);
    const int n = PointsCount;
    // Built aside, so that a refused set-up leaves no half chain behind.
    std::vector<TCorrelatorLevel> levels;
    double width = BinWidth;
    bool upper = IsUpperLevel;
    for (int remaining = lagsNeeded;;) {
        CheckLevel(width, n, remaining, place);
        const int own = upper ? n / 2 : n;
        if (own < 1) throw rtl::Exception(std::string(place) + ": too few points per level.");
        TCorrelatorLevel& level = levels.emplace_back();
        level.Width = width;
        level.FirstLag = upper ? n / 2 : 0;
        level.Products.assign(static_cast<std::size_t>(n), 0.0);
        if (monitor) level.Monitor.assign(static_cast<std::size_t>(n), 0.0);
        if (remaining <= own) break;
        remaining -= own;
        width *= 2.0;
        upper = true;
    }
    // The first level holds the entries within reach and a block of new
    // ones, and one more for the open bin when the chain finishes.
    const int blockEnd = n - 1 + kBlock;
    TCorrelatorLevel& first = levels.front();
    first.Numbers.resize(static_cast<std::size_t>(blockEnd) + 1);
    first.ValuesA.resize(first.Numbers.size());
    if (!monitor) first.ValuesB.resize(first.Numbers.size());
    Levels = std::move(levels);
    BlockEnd = blockEnd;
    Waiting = 0;
    ListLevels = 0;
    ClosedBins = 0;
    OpenA = 0.0;
    OpenB = 0.0;
    Origin = start;
    InverseWidth = 1.0 / BinWidth;
    BinStart = start;
    BinEnd = start + BinWidth;
}

template <bool Cross>
void TCorrelatorChain::AddBeyondOpenBin(double time, double weightA, double weightB)
{
    if (Levels.empty()) return;
    // The number of the bin that holds the time, in agreement with the
    // boundaries origin + j width: boundaries come from their number rather
    // than from a running sum, so no rounding drift builds up over a long
    // stream.
    const double estimate = (time - Origin) * InverseWidth;
    // Bin numbers stay exact as doubles up to 2^52, far beyond any real
    // measurement; later times share the last bin.
    constexpr double limit = 4503599627370496.0;
    int64_t number = static_cast<int64_t>(limit);
    double start = 0.0;
    double end = 0.0;
    if (estimate < limit) {
        number = static_cast<int64_t>(estimate);  // truncation: floor for estimate >= 0
        start = Origin + static_cast<double>(number) * BinWidth;
        while (number > 0 && start > time) start = Origin + static_cast<double>(--number) * BinWidth;
        end = Origin + static_cast<double>(number + 1) * BinWidth;
        while (end <= time) {
            start = end;
            end = Origin + static_cast<double>(++number + 1) * BinWidth;
        }
    } else {
        start = Origin + static_cast<double>(number) * BinWidth;
        end = Origin + static_cast<double>(number + 1) * BinWidth;
    }
    if (number > ClosedBins) {
        // An empty bin adds nothing anywhere and is not stored. Tested on
        // the bits (either zero), in one branch: the compiler would test A
        // and B in turn, and which of them holds the photon is a coin toss.
        const uint64_t bits = std::bit_cast<uint64_t>(OpenA) | (Cross ? std::bit_cast<uint64_t>(OpenB) : 0);
        const int64_t closed = ClosedBins;
        const double closedA = OpenA;
        const double closedB = OpenB;
        OpenA = weightA;
        OpenB = weightB;
        ClosedBins = number;
        BinStart = start;
        BinEnd = end;
        if ((bits << 1) != 0) {
            TCorrelatorLevel& first = Levels.front();
            const std::size_t at = static_cast<std::size_t>(first.Stored);
            first.Numbers[at] = closed;
            first.ValuesA[at] = closedA;
            if (Cross) first.ValuesB[at] = closedB;
            ++Waiting;
            // Last, so that nothing waits on the rare call (it needs only
            // the first level's entries).
            if (++first.Stored == BlockEnd) TakeUpBlock<Cross>();
        }
    } else if (number == ClosedBins) {
        // The last bin, when times run past the largest bin number.
        OpenA += weightA;
        OpenB += weightB;
    }
}

// Apart from the photon's path, which it would otherwise burden with saving
// registers for a call it rarely makes.
template <bool Cross>
[[gnu::noinline]] void TCorrelatorChain::TakeUpBlock()
{
    // A block left early leaves the levels half way through it: kept, a
    // later event would build on them (and write past the block's end). The
    // chain is let go, as after Finish, until Init sets it up again.
    rtl::TScopeGuard release([this]() noexcept { ReleaseChain(); });
    TChain<Cross>::Flush(Levels, PointsCount, Waiting, false, ListLevels);
    Waiting = 0;
    // The atoms kept for the levels worked as lists may be more than the
    // first level's own reach.
    TCorrelatorLevel& first = Levels.front();
    Reserve(first, kBlock + 1, Cross);
    BlockEnd = first.Stored + kBlock;
    release.Commit();
}

template void TCorrelatorChain::AddBeyondOpenBin<false>(double, double, double);
template void TCorrelatorChain::AddBeyondOpenBin<true>(double, double, double);

double TCorrelatorChain::ClosedSum(bool streamB) const
{
    if (Levels.empty()) return 0.0;
    const TCorrelatorLevel& first = Levels.front();
    double sum = streamB ? first.SumB : first.SumA;
    const std::vector<double>& values = streamB ? first.ValuesB : first.ValuesA;
    for (int j = first.Stored - Waiting; j < first.Stored; ++j) sum += values[static_cast<std::size_t>(j)];
    return sum;
}

void TCorrelatorChain::WritePoints(double* x, double* y, int count) const
{
    int written = 0;
    for (std::size_t k = 0; k < Levels.size(); ++k) {
        const TCorrelatorLevel& level = Levels[k];
        const bool upper = k > 0 || IsUpperLevel;
        const int out = upper ? PointsCount / 2 : PointsCount;
        const int last = std::min(count, written + out);
        for (int j = written; j < last; ++j) {
            const int lag = j - written + level.FirstLag;
            y[j] = level.Products[static_cast<std::size_t>(lag)];
            if (x != nullptr) x[j] = lag * level.Width;
        }
        written += out;
    }
}

void TCorrelatorChain::ReleaseChain()
{
    Levels = {};
    Waiting = 0;
    ListLevels = 0;
}

// ---------------------------------------------------------------- TACNode

TACNode::~TACNode() = default;

void TACNode::Init(int lagsNeeded, double start)
{
    InitChain(lagsNeeded, start, true, "TACNode::Init");
}

void TACNode::Finish(double* x, double* y, bool normalize, bool standard, double baseWidth, int count)
{
    if (Levels.empty()) return;
    // The chain is let go however Finish ends: a raise leaves it half
    // finished.
    const rtl::TScopeGuard release([this]() noexcept { ReleaseChain(); });
    TCorrelatorLevel& first = Levels.front();
    first.OpenNumber = ClosedBins;
    first.OpenA = OpenA;
    TChain<false>::Flush(Levels, PointsCount, Waiting, true, ListLevels);
    Waiting = 0;

    const int n = PointsCount;
    std::vector<double> newest(Levels.size() * static_cast<std::size_t>(n), 0.0);
    TChain<false>::Close(Levels, n, ListLevels, ClosedBins, newest);
    for (std::size_t k = 0; k < Levels.size(); ++k) {
        TCorrelatorLevel& level = Levels[k];
        const double* newestBins = newest.data() + k * static_cast<std::size_t>(n);
        const double m = static_cast<double>(level.ClosedBins);
        const double ratio = level.Width / baseWidth;
        const double unit = ratio * ratio;
        const double sum = level.SumA;
        const double mean = m > 0.0 ? sum / m : 0.0;
        // For lag i, earlier = sum of all bins but the i newest, later = sum
        // of all bins but the i oldest: the sums over the two partners of the
        // pairs.
        double earlier = sum;
        double later = sum;
        for (int i = 0; i < n; ++i) {
            if (i >= level.FirstLag) {
                double& p = level.Products[static_cast<std::size_t>(i)];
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
            earlier -= newestBins[i];
            later -= level.Monitor[static_cast<std::size_t>(i)];
        }
    }
    WritePoints(x, y, count);
}

// ---------------------------------------------------------------- TCCNode

TCCNode::~TCCNode() = default;

void TCCNode::Init(int lagsNeeded, double start)
{
    InitChain(lagsNeeded, start, false, "TCCNode::Init");
}

void TCCNode::Finish(double* x, double* y, bool normalize, double baseWidth, int count)
{
    if (Levels.empty()) return;
    const rtl::TScopeGuard release([this]() noexcept { ReleaseChain(); });
    TCorrelatorLevel& first = Levels.front();
    first.OpenNumber = ClosedBins;
    first.OpenA = OpenA;
    first.OpenB = OpenB;
    TChain<true>::Flush(Levels, PointsCount, Waiting, true, ListLevels);
    Waiting = 0;
    std::vector<double> unused;
    TChain<true>::Close(Levels, PointsCount, ListLevels, ClosedBins, unused);

    for (TCorrelatorLevel& level : Levels) {
        const double m = static_cast<double>(level.ClosedBins);
        const double ratio = level.Width / baseWidth;
        const double unit = ratio * ratio;
        const double meanProduct = m > 0.0 ? level.SumA * level.SumB / (m * m) : 0.0;
        for (int i = level.FirstLag; i < PointsCount; ++i) {
            double& p = level.Products[static_cast<std::size_t>(i)];
            const double pairs = m - i;
            if (pairs > 0.0 && level.SumA > 0.0 && level.SumB > 0.0)
                p /= pairs * (normalize ? meanProduct : unit);
            else
                p = 1.0;
        }
    }
    WritePoints(x, y, count);
}
