/*
 * Builds one characteristic of each factory kind over the same intervals and fills in each kind's
 * settings. Each array a kind writes into is owned here. Make must be called for every kind before
 * the pass, and Results read after it. Because Results lays out arrays, counts, windows and error
 * states in the order Make was called, two instances built by the same loop give lists that can be
 * compared entry by entry. Make returns ownership of the characteristic but keeps a raw pointer to
 * it, so the caller must keep it alive until Results has been read.
 */
#pragma once
// One characteristic of every kind of the factory, set up over the given
// intervals with arrays of its own to build into, and everything a pass
// made them build. The intervals are in seconds; a reader with a clock of
// 1 s makes them macro-time units.

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "flow/Flowcalculator.h"
#include "flow/Flowcorrelation.h"
#include "flow/Flowdecay.h"
#include "flow/Flowiatd.h"
#include "flow/Flowintensity.h"
#include "flow/Pointtotime.h"

struct TEveryKind {
    // Each array holds this many values, and each kind's point, bin or capacity count is set to it
    // so that its output fits the array.
    static constexpr int kPoints = 64;

    // The factory's names of every kind.
    static const std::vector<std::string>& Names()
    {
        // The strings must match the names CreateCharacteristic accepts. Iterating them in this
        // fixed order keeps Arrays and Created aligned between instances.
        static const std::vector<std::string> names = {"Tesk fluorescence decay",
                                                       "Tesk anisotropy",
                                                       "Intensity",
                                                       "Autocorrelation",
                                                       "Crosscorrelation",
                                                       "IATD",
                                                       "dT intensity",
                                                       "Flow events count",
                                                       "Flow point to time converter"};
        return names;
    }

    // The named kind over `intervals`, set up to build what it builds.
    std::unique_ptr<TFlowCharacteristic> Make(const std::string& name, const std::vector<SInterval>& intervals)
    {
        std::unique_ptr<TFlowCharacteristic> created = CreateCharacteristic(name);
        created->AssignIntervals(intervals);
        // The pointer is only valid while the returned characteristic lives, usually inside the
        // calculator that adopts it.
        Created.push_back(created.get());
        if (name == "Tesk fluorescence decay") {
            auto& decay = dynamic_cast<TTeskFluorescenceDecay&>(*created);
            decay.SelectChannel(0, true);
            decay.SelectChannel(2, true);
            // Photons on channel 2 count half as much as those on channel 0 in the decay.
            decay.ChannelWeights[2] = 0.5;
            decay.PointsCount = kPoints;
            decay.Binning = 4;
            decay.X = NewArray();
            decay.Y = NewArray();
        } else if (name == "Tesk anisotropy") {
            auto& anisotropy = dynamic_cast<TTeskAnisotropy&>(*created);
            anisotropy.ParallelChannel = 0;
            anisotropy.PerpendicularChannel = 1;
            anisotropy.GFactor = 0.7;
            anisotropy.PointsCount = kPoints;
            anisotropy.Binning = 4;
            anisotropy.Y = NewArray();
        } else if (name == "Intensity") {
            auto& intensity = dynamic_cast<TFlowIntensity&>(*created);
            intensity.SelectAllChannels();
            intensity.BinsCount = kPoints;
            intensity.X = NewArray();
            intensity.Y = NewArray();
        } else if (name == "Autocorrelation") {
            auto& correlation = dynamic_cast<TFlowAutocorrelation&>(*created);
            correlation.SelectChannel(0, true);
            correlation.SelectChannel(1, true);
            correlation.MultiTau = true;
            correlation.PointsCount = kPoints;
            correlation.LagStep = 2.0;
            correlation.X = NewArray();
            correlation.Y = NewArray();
        } else if (name == "Crosscorrelation") {
            auto& correlation = dynamic_cast<TFlowCrosscorrelation&>(*created);
            correlation.ChannelA = 0;
            correlation.ChannelB = 2;
            correlation.PointsCount = kPoints;
            correlation.LagStep = 3.0;
            correlation.Y = NewArray();
        } else if (name == "IATD") {
            auto& iatd = dynamic_cast<TTesk_IATD&>(*created);
            iatd.SelectChannel(0, true);
            iatd.SelectTrailingChannel(1, true);
            iatd.PointsCount = kPoints;
            iatd.TimeStep = 1.0;
            iatd.X = NewArray();
            iatd.Y = NewArray();
        } else if (name == "dT intensity") {
            auto& dt = dynamic_cast<TDTIntensity&>(*created);
            dt.SelectChannel(1, true);
            dt.PhotonsPerPoint = 3;
            dt.Capacity = kPoints;
            dt.X = NewArray();
            dt.Y = NewArray();
        } else if (name == "Flow events count") {
            auto& count = dynamic_cast<TFlowEventsCount&>(*created);
            count.SelectChannel(1, true);
            // These kinds report through their own Counts and Total instead of an array, so they
            // are listed separately for Results.
            Counts.push_back(&count);
        } else if (name == "Flow point to time converter") {
            auto& converter = dynamic_cast<TFlowPointToTimeConverter&>(*created);
            converter.SelectAllChannels();
            converter.WindowStep = 2;
            converter.WindowWidth = 3;
            Converters.push_back(&converter);
        }
        return created;
    }

    double* NewArray()
    {
        // Each array starts filled with NaN, so an entry a kind never wrote stays distinguishable
        // from a written zero. Moving the inner vectors when Arrays grows keeps their buffers, so
        // pointers handed out earlier stay valid.
        Arrays.emplace_back(kPoints, std::numeric_limits<double>::quiet_NaN());
        return Arrays.back().data();
    }

    // Everything the characteristics built, in one list.
    std::vector<double> Results() const
    {
        std::vector<double> all;
        // The fixed layout is every array in creation order, then each count's channels and total,
        // then each converter's windows, then every error state.
        for (const std::vector<double>& array : Arrays) all.insert(all.end(), array.begin(), array.end());
        for (const TFlowEventsCount* count : Counts) {
            all.insert(all.end(), count->Counts.begin(), count->Counts.end());
            all.push_back(count->Total);
        }
        for (const TFlowPointToTimeConverter* converter : Converters) {
            // The window count comes before the windows, so two converters with different numbers
            // of windows cannot line up by accident.
            all.push_back(converter->GetWindowsCount());
            for (int i = 0; i < converter->GetWindowsCount(); ++i) {
                all.push_back(converter->GetWindowBegin(i));
                all.push_back(converter->GetWindowEnd(i));
            }
        }
        // Error states are part of the result, so a kind that refuses an interval must refuse it
        // in both passes.
        for (const TFlowCharacteristic* created : Created) all.push_back(created->Error.State);
        return all;
    }

    std::vector<std::vector<double>> Arrays;
    std::vector<TFlowCharacteristic*> Created;
    std::vector<const TFlowPointToTimeConverter*> Converters;
    std::vector<const TFlowEventsCount*> Counts;
};
