#pragma once
// The multinomial maximum-likelihood criterion ("MLE Multinomial"), the one
// criterion of the criterion library: the deviance 2 Σ y ln(y/f) of measured
// counts y against model values f per degree of freedom, its deviance
// residuals, the degrees of freedom of a fit and the two-sided Student-t
// quantile of the confidence intervals.

#include <string>

#include "experiment/fitcore/Basecriterion.h"

class TMLEMultiNomialCriterion : public TBaseCriterion {
public:
    // Selects the default method (the base cannot: the method asks for the
    // criterion's type while choosing its builder).
    TMLEMultiNomialCriterion();

    // --- Fields, in layout order ---
    // Degrees of freedom, half the tail probability and the density constant
    // Γ((v+1)/2) / (Γ(v/2) √(vπ)) of the last quantile request.
    int DegreesOfFreedom = 0;
    double HalfAlpha = 0;
    double DensityConstant = 0;

    std::string GetType() const override { return "MLE Multinomial"; }
    // Switches the model to multinomial normalisation (for good).
    void SetupModel(TTheoreticalModel* model) override;
    // Over the criterion channels with measured and model value > 0:
    // S = Σ y ln(y/f) in extended precision; the data set's value is
    // 2S / (m - d - 1), m the channels used and d the model's unfixed
    // parameters. With an anisotropy fit the parallel and perpendicular
    // curves instead, pooled for the total. A divisor that is not positive
    // (of any of the three) raises ENoDegreesOfFreedom.
    void CalculateDataSetCriterion(TFluorDataSet* dataSet, double values[3]) override;
    // Σ CountCriterionChannels over the data sets with a model - fitted - 1.
    int GetDegreesOfFreedom(int fitted) override;
    // The two-sided Student-t quantile at CIProbability. Raises
    // rtl::Exception when no degree of freedom is left.
    long double GetCIQuantile(int fitted) override;
    void CalculateResiduals() override { TBaseCriterion::CalculateResiduals(); }
    // Deviance residuals ±√(2|y ln(y/f)|) from the criterion start on (0
    // before it and where y, f are zero or of opposite sign); with an
    // anisotropy fit also the polarised ones and the standardised anisotropy
    // residual.
    void CalculateDataSetResiduals(TFluorDataSet* dataSet) override;

    // The parameters the fit determines in the data set's model
    // (FittedParameterCountOf).
    int CountFreeParameters(TFluorDataSet* dataSet);
    // Criterion channels whose measured and model totals are both > 0.
    int CountCriterionChannels(TFluorDataSet* dataSet);

    // The quantile's equation and its parts, as functions of one double with
    // the criterion as context.
    static double StudentKernel(void* self, double t);
    static double QuantileEquation(void* self, double x);
    static double QuantileTolerance(void* self, double x) { return 1e-6; }
};

// A function of one double with a context.
using TCriterionFunction = double (*)(void* context, double x);

// ∫ f over [a, b] by Simpson's rule on `points` points, doubling the
// intervals until the relative change is at most tolerance; the estimate
// before the last doubling. Gives up doubling after MaxSimpsonDoublings.
inline constexpr int MaxSimpsonDoublings = 24;
double SimpsonIntegral(int points, double tolerance, TCriterionFunction f, void* context, double a, double b);

// A root of f in [lo, hi] by interpolation steps (using f and the derivative
// callback) mixed with bisection; lo and hi receive the final bracket. True
// when f changes sign over it. At most MaxRootSteps steps.
inline constexpr int MaxRootSteps = 500;
bool BracketedEquationRoot(double& lo, double& hi, TCriterionFunction tolerance, TCriterionFunction derivative,
                           TCriterionFunction f, void* context);

// Γ(x) for x > 0 (and by reflection below 0.5).
double GammaFunction(double x);
