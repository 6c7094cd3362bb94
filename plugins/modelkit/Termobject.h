#pragma once
// The record that carries one starting-value problem into the exponential
// estimate and its result out of it.
//
// The record only points at its arrays: whoever fills it (the model's
// estimate buffers) owns them and keeps them alive for the estimate.

template <typename S, typename I>
struct TTermObject {
    S* Y = nullptr;             // Curves curves of Count points, one after the other
    S* Work = nullptr;          // same layout: the estimate's model curves, scratch for the caller
    S* X = nullptr;             // time of each point (the estimate uses TimeStep instead)
    S* Variance = nullptr;      // same layout: weights of the goodness criterion
    S* Response = nullptr;      // same layout: the instrument response of each curve, or null
    S* ModelCurve = nullptr;    // anisotropy problem only; not read by the estimate
    I Count = 0;                // points per curve
    I Curves = 0;               // curves sharing the decay times
    S TimeStep = 0;             // channel width
    S TimeOffset = 0;           // time of the first point for the model curves
    I ValueCount = 0;           // entries of Values in use
    S* Values = nullptr;        // (amplitude, decay time) per term and curve, then extra inputs
    S Settings[3] = {1, 1, 0};  // [1, response kind: 1 none, 2 response, 3 reference dye, anisotropy flag]
};
