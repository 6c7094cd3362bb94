// The term machinery shared by the multi-exponential models: parameter
// forms, conversions, negative terms, fit-time constraints, stored keys and
// starting values.

#include "plugins/modelkit/Termforms.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "framework/Baseconstraint.h"
#include "framework/Dbinfonode.h"
#include "plugins/modelkit/Deconvolution.h"
#include "experiment/Fluordataset.h"
#include "experiment/fitcore/Modelcurves.h"
#include "plugins/modelkit/Modelplugin.h"
#include "plugins/modelkit/Prony.h"
#include "framework/Property.h"
#include "rtl/Exceptions.h"
#include "rtl/Numbertext.h"

namespace {

const char* const ParametersTypeTexts[] = {"Amplitudes and Decay times", "Contributions and Decay times",
                                           "Ratio and Decay times", "Stern Vollmer", "Arrhenius"};
const char* const NormalizationTexts[] = {"Positive", "Negative", "Positive and Negative"};

// Builds names such as "tau2" from Numbered("tau", 2); the conversions rename parameters this way,
// and the ratio constraints find the shares by these names.
std::string Numbered(const std::string& prefix, int i)
{
    return prefix + std::to_string(i);
}

// Only the first property with a matching name is erased, which destroys it; when no property
// matches, nothing happens.
void RemovePropertyNamed(std::vector<std::unique_ptr<TProperty>>& properties, const std::string& name)
{
    auto it = std::find_if(properties.begin(), properties.end(), [&name](const auto& p) { return p->Name() == name; });
    if (it != properties.end()) properties.erase(it);
}

}  // namespace

// Every model starts on the plain terms curve; the form switches below reassign TermsDecay
// whenever the form changes.
TTermFormModel::TTermFormModel(TTermPrefixes prefixes)
    : TermsDecay(&TTermFormModel::CalculateTermsDecay), Prefixes(std::move(prefixes))
{
}

TTermFormModel::~TTermFormModel() = default;

// The last two arguments are the margins, the same way the contribution shares get 0 and 1 below:
// an amplitude starts at 1 within -0.2 … 0.4.
TParameter* TTermFormModel::NewPlainAmplitude(int i)
{
    return NewParameter(Numbered(Prefixes.Amplitude, i), 1.0, -0.2, 0.4);
}

TParameter* TTermFormModel::NewDecayTime(int i)
{
    return NewParameter(Numbered(Prefixes.DecayTime, i), 1.0, 0, 10000);
}

void TTermFormModel::SetFluorescenceAnalysis(bool on)
{
    TTheoreticalModel::SetFluorescenceAnalysis(on);
    if (on) return;
    // The base has deleted every parameter and constraint: drop the indexes.
    PositiveTerms.clear();
    NegativeTerms.clear();
    // A position of -1 is the value PutArtifactBack treats as nothing to restore.
    PositiveArtifact = nullptr;
    NegativeArtifact = nullptr;
    PositiveArtifactPosition = -1;
    NegativeArtifactPosition = -1;
    PositiveRatioConstraint = nullptr;
    NegativeRatioConstraint = nullptr;
}

// ---------------------------------------------------------------- placement

void TTermFormModel::InsertPositive(TParameter* parameter, int offset)
{
    // PositiveTerms keeps the positive family in term order. Term i (from 1) has its
    // amplitude-like parameter at offset (i-1)*TermStride, followed by TermStride-1 decay
    // parameters. The model's parameter list keeps the same order, so an offset maps onto a list
    // position. An offset out of range, including -1, appends.
    const int size = static_cast<int>(PositiveTerms.size());
    if (offset < 0 || offset > size) offset = size;
    int position;
    if (offset < size) {
        // Before the entry that will follow it.
        position = IndexOfParameter(PositiveTerms[static_cast<std::size_t>(offset)]);
    } else if (size > 0) {
        // The real end of the positive block: after its last entry, or after
        // "a1" when that stands last. The negative block (with "a_n1") follows.
        position = IndexOfParameter(PositiveTerms.back()) + 1;
        if (PositiveArtifact != nullptr) position = std::max(position, IndexOfParameter(PositiveArtifact) + 1);
    } else if (!NegativeTerms.empty()) {
        // With no positive entry yet, the new one goes before the negative block so that the
        // positive family stays first.
        position = IndexOfParameter(NegativeTerms.front());
    } else {
        // No entry of either family exists to anchor to, so AddParameter receives -1.
        position = -1;
    }
    AddParameter(parameter, position);
    // The index vector is updated only after AddParameter, so the IndexOfParameter lookups above
    // saw the entries as they were before the insertion.
    PositiveTerms.insert(PositiveTerms.begin() + offset, parameter);
}

void TTermFormModel::InsertNegative(TParameter* parameter, int offset)
{
    // Follows the same placement rules as InsertPositive for the negative family, which holds
    // pairs of a first parameter and tau_n.
    const int size = static_cast<int>(NegativeTerms.size());
    if (offset < 0 || offset > size) offset = size;
    int position;
    if (offset < size) {
        position = IndexOfParameter(NegativeTerms[static_cast<std::size_t>(offset)]);
    } else if (size > 0) {
        position = IndexOfParameter(NegativeTerms.back()) + 1;
        // "a_n1" stands right after the first negative parameter but is not in NegativeTerms, so
        // an append must also pass it.
        if (NegativeArtifact != nullptr) position = std::max(position, IndexOfParameter(NegativeArtifact) + 1);
    } else {
        position = -1;
    }
    AddParameter(parameter, position);
    NegativeTerms.insert(NegativeTerms.begin() + offset, parameter);
}

// Takes the pointer by reference and clears it before deleting. A member such as NegativeArtifact
// passed here therefore no longer points at the deleted parameter. For a parameter that is not in
// the model, only the pointer is cleared.
void TTermFormModel::DeleteModelParameter(TParameter*& parameter)
{
    if (parameter == nullptr) return;
    const int index = IndexOfParameter(parameter);
    parameter = nullptr;
    if (index >= 0) DeleteParameter(index);
}

void TTermFormModel::DeletePositiveAt(int offset)
{
    // An offset out of range is ignored. The entry leaves the index vector before it is deleted
    // from the model.
    if (offset < 0 || offset >= static_cast<int>(PositiveTerms.size())) return;
    TParameter* parameter = PositiveTerms[static_cast<std::size_t>(offset)];
    PositiveTerms.erase(PositiveTerms.begin() + offset);
    DeleteModelParameter(parameter);
}

void TTermFormModel::DeleteNegativeAt(int offset)
{
    if (offset < 0 || offset >= static_cast<int>(NegativeTerms.size())) return;
    TParameter* parameter = NegativeTerms[static_cast<std::size_t>(offset)];
    NegativeTerms.erase(NegativeTerms.begin() + offset);
    DeleteModelParameter(parameter);
}

void TTermFormModel::DeleteAllNegativeTerms()
{
    while (!NegativeTerms.empty()) DeleteNegativeAt(static_cast<int>(NegativeTerms.size()) - 1);
}

// ---------------------------------------------------------------- term parameters

void TTermFormModel::AddTermAmplitude(int i)
{
    TParameter* parameter;
    // The amplitude-like parameter depends on the form. A plain amplitude is used under
    // ptAmplitudes, or under contributions when only the negative family is normalized. Under
    // contributions, terms from 2 on get a share "a<i>" starting at 1/FluorExponentsCount within 0
    // … 1. Every other case gives term 1 the total "N" and later terms "r<i-1>": three ratio terms
    // are named N, r1, r2.
    if (ParametersType == ptAmplitudes || (ParametersType == ptContributions && Normalization == nmNegative))
        parameter = NewPlainAmplitude(i);
    else if (ParametersType == ptContributions && i >= 2)
        parameter = NewParameter(Numbered("a", i), 1.0 / FluorExponentsCount, 0, 1);
    else
        parameter = NewParameter(i == 1 ? std::string("N") : Numbered("r", i - 1), 1.0, 0, 10000);
    // Offset (i-1)*TermStride puts the parameter at the head of term i's group; for example i=3
    // with stride 4 gives offset 8.
    InsertPositive(parameter, (i - 1) * TermStride);
}

void TTermFormModel::AddTermDecayTime(int i)
{
    // The decay time sits right after its term's amplitude, at offset +1.
    InsertPositive(NewDecayTime(i), (i - 1) * TermStride + 1);
}

void TTermFormModel::AddSternVolmerParameters(int i)
{
    // A Stern Volmer term has stride 3: the amplitude, then tau0_i, then kq_i.
    InsertPositive(NewParameter(Numbered("tau0_", i), 1.0, 0, 10000), (i - 1) * TermStride + 1);
    InsertPositive(NewParameter(Numbered("kq", i), 1.0, 0, 10000), (i - 1) * TermStride + 2);
}

void TTermFormModel::AddArrheniusParameters(int i)
{
    // An Arrhenius term has stride 4: the amplitude, then tau0_i, A_i and E_i.
    InsertPositive(NewParameter(Numbered("tau0_", i), 1.0, 0, 10000), (i - 1) * TermStride + 1);
    InsertPositive(NewParameter(Numbered("A", i), 1.0, 0, 10000), (i - 1) * TermStride + 2);
    InsertPositive(NewParameter(Numbered("E", i), 1.0, 0, 10000), (i - 1) * TermStride + 3);
}

void TTermFormModel::DeleteTermParameter(int i)
{
    // Only slot 1 of term i, its decay time, is removed; the amplitude stays.
    DeletePositiveAt((i - 1) * TermStride + 1);
}

void TTermFormModel::DeleteSternVolmerParameters(int i)
{
    // Deleting the highest offset first keeps the lower offsets of the same group pointing at the
    // right entries.
    DeletePositiveAt((i - 1) * TermStride + 2);
    DeletePositiveAt((i - 1) * TermStride + 1);
}

void TTermFormModel::DeleteArrheniusParameters(int i)
{
    DeletePositiveAt((i - 1) * TermStride + 3);
    DeletePositiveAt((i - 1) * TermStride + 2);
    DeletePositiveAt((i - 1) * TermStride + 1);
}

void TTermFormModel::AddDecayParameters(int i)
{
    // TermStride selects the decay set: 3 gives Stern Volmer, 4 gives Arrhenius, and any other
    // value gives a single decay time.
    if (TermStride == 3)
        AddSternVolmerParameters(i);
    else if (TermStride == 4)
        AddArrheniusParameters(i);
    else
        AddTermDecayTime(i);
}

void TTermFormModel::DeleteDecayParameters(int i)
{
    if (TermStride == 3)
        DeleteSternVolmerParameters(i);
    else if (TermStride == 4)
        DeleteArrheniusParameters(i);
    else
        DeleteTermParameter(i);
}

void TTermFormModel::ReplaceDecayParameters(int stride)
{
    // Keeps each term's amplitude and swaps its decay parameters for the set of the new stride.
    // The term count n and the deletions use the old stride. TermStride changes before the
    // additions so their offsets use the new one. For two terms going from stride 3 to 2:
    // [a,t0,kq,b,t0,kq] becomes [a,b], then [a,tau1,b], then [a,tau1,b,tau2].
    const int n = static_cast<int>(PositiveTerms.size()) / TermStride;
    for (int i = n; i >= 1; --i) DeleteDecayParameters(i);
    TermStride = stride;
    for (int i = 1; i <= n; ++i) AddDecayParameters(i);
}

void TTermFormModel::AddNegativeTerm(int i)
{
    // Under nmPositive each negative term starts as a plain amplitude of -1 within -10000 … 0.
    // Otherwise term 1 gets the total "N_n" starting at m, and later terms get shares of -1/m.
    // With m=4 the shares start at -0.25.
    const int m = NegFluorExponentsCount;
    TParameter* first;
    if (Normalization == nmPositive)
        first = NewParameter(Numbered(Prefixes.NegativeAmplitude, i), -1.0, -10000, 0);
    else if (i == 1)
        first = NewParameter("N_n", m, 0, 10000);
    else
        first = NewParameter(Numbered("a_n", i), -1.0 / m, -1, 0);
    InsertNegative(first, (i - 1) * 2);
    // "a_n1" is made once, with term 1, and placed right after the first negative parameter. It
    // stays out of NegativeTerms so that the list keeps strict pairs.
    if (i == 1 && Normalization != nmPositive && NegativeArtifact == nullptr) {
        NegativeArtifact = AddParameter(MakeParameter("a_n1", -1.0 / m, -1, 0), IndexOfParameter(first) + 1);
    }
    // InsertNegative's append passes the artifact, so the order becomes N_n, a_n1, tau_n1.
    InsertNegative(NewParameter(Numbered("tau_n", i), 1.0, 0, 10000), (i - 1) * 2 + 1);
}

void TTermFormModel::CreateTermParameters()
{
    // Without a parameter list there is nothing to build.
    if (Parameters == nullptr) return;
    // The target size is stride times count; for example three terms of stride 2 give 6 entries.
    const std::size_t wanted = static_cast<std::size_t>(TermStride) * static_cast<std::size_t>(FluorExponentsCount);
    while (PositiveTerms.size() < wanted) {
        // The list grows one whole term at a time, with i being the next term number. It shrinks
        // one entry at a time from the back until the size reaches wanted, which is a multiple of
        // the stride.
        const int i = static_cast<int>(PositiveTerms.size()) / TermStride + 1;
        AddTermAmplitude(i);
        AddDecayParameters(i);
    }
    while (PositiveTerms.size() > wanted) DeletePositiveAt(static_cast<int>(PositiveTerms.size()) - 1);
    // Entering the form before the analysis was on left the negative terms
    // to be made now.
    if (ParametersType == ptContributions) UpdateNegativeTerms();
}

void TTermFormModel::UpdateNegativeTerms()
{
    if (Parameters == nullptr) return;
    const bool wasEmpty = NegativeTerms.empty();
    // Each negative term has two entries: its first parameter and tau_n.
    const std::size_t wanted = 2 * static_cast<std::size_t>(NegFluorExponentsCount);
    while (NegativeTerms.size() < wanted) AddNegativeTerm(static_cast<int>(NegativeTerms.size()) / 2 + 1);
    while (NegativeTerms.size() > wanted) DeleteNegativeAt(static_cast<int>(NegativeTerms.size()) - 1);
    // With no negative term left, the artifact goes too, and DeleteModelParameter clears
    // NegativeArtifact.
    if (NegFluorExponentsCount == 0) DeleteModelParameter(NegativeArtifact);
    // With both families normalized the curve reads the first negative
    // parameter as the ratio of the totals: a family made while the form is
    // already in place starts as that ratio, not as a total. (Entering the
    // form converts once itself.)
    if (wasEmpty && !NegativeTerms.empty() && ParametersType == ptContributions && Normalization == nmBoth)
        ConvertNegativeToRatio();
}

void TTermFormModel::SetFluorExponentsCount(int count)
{
    // A negative count throws before anything changes, and an equal count returns without
    // rebuilding. The new count is stored before CreateParameters runs, so that call sees it.
    if (count < 0) throw rtl::Exception("The number of terms cannot be negative (" + std::to_string(count) + ")");
    if (count == FluorExponentsCount) return;
    FluorExponentsCount = count;
    CreateParameters();
}

void TTermFormModel::SetNegFluorExponentsCount(int count)
{
    if (count < 0)
        throw rtl::Exception("The number of negative terms cannot be negative (" + std::to_string(count) + ")");
    // Only the negative family is resized; the positive terms are not touched.
    if (count == NegFluorExponentsCount) return;
    NegFluorExponentsCount = count;
    UpdateNegativeTerms();
}

// ---------------------------------------------------------------- properties

std::unique_ptr<TIntProperty> TTermFormModel::NewCountProperty(const std::string& name, int* field, int minimum,
                                                               int maximum, std::function<void(int)> setter)
{
    // The setter receives edited values, so a count goes through SetFluorExponentsCount or
    // SetNegFluorExponentsCount with their checks rather than as a raw write. Every change
    // invalidates the model and asks for recalculation.
    auto property = std::make_unique<TIntProperty>();
    property->SetName(name);
    property->SetValuePointer(field, std::move(setter));
    property->SetMin(minimum);
    property->SetMax(maximum);
    property->RecalculateOnChange = true;
    property->OnChange = [this] { Invalidate(); };
    return property;
}

void TTermFormModel::CreateNegativeTermProperties()
{
    // Properties are added only under fluorescence analysis and only once. An existing
    // "NegFluorExponentsCount" means both are present, so repeated switches to contributions add
    // no duplicates.
    if (!FluorescenceAnalysis || PropertyWithName("NegFluorExponentsCount") != nullptr) return;
    Properties.emplace_back(NewCountProperty("NegFluorExponentsCount", &NegFluorExponentsCount, 0, MaxTermCount,
                                             [this](int count) { SetNegFluorExponentsCount(count); }));
    auto normalization = std::make_unique<TAnsiStringProperty>();
    normalization->SetName("Normalization");
    normalization->SetAccessors([this] { return GetNormalizationText(); },
                                [this](std::string text) { SetNormalizationText(text); });
    // The fixed list offers the three NormalizationTexts. The chosen text goes through
    // SetNormalizationText, which ignores a text it does not know.
    for (const char* text : NormalizationTexts) normalization->ValueList.Add(text);
    normalization->EditorKind = pekFixedList;
    normalization->RecalculateOnChange = true;
    normalization->OnChange = [this] { Invalidate(); };
    Properties.push_back(std::move(normalization));
}

void TTermFormModel::RemoveNegativeTermProperties()
{
    // Both removals ignore a name that is absent.
    RemovePropertyNamed(Properties, "NegFluorExponentsCount");
    RemovePropertyNamed(Properties, "Normalization");
}

// ---------------------------------------------------------------- forms

std::string TTermFormModel::GetParametersTypeText() const
{
    // A type outside the table gives an empty text, which SaveTermKeys then writes as is.
    return ParametersType <= ptArrhenius ? ParametersTypeTexts[ParametersType] : std::string();
}

void TTermFormModel::SetParametersTypeText(const std::string& text)
{
    std::uint8_t type = ptArrhenius;
    // The loop compares only the texts before "Arrhenius". Any text that matches none of them,
    // including "Arrhenius" itself, leaves ptArrhenius.
    for (std::uint8_t i = 0; i < ptArrhenius; ++i)
        if (text == ParametersTypeTexts[i]) type = i;
    SetParametersType(type);
}

std::string TTermFormModel::GetNormalizationText() const
{
    return Normalization <= nmBoth ? NormalizationTexts[Normalization] : std::string();
}

void TTermFormModel::SetNormalizationText(const std::string& text)
{
    // A text that matches no entry leaves the normalization unchanged.
    for (std::uint8_t i = 0; i <= nmBoth; ++i)
        if (text == NormalizationTexts[i]) {
            SetNormalization(i);
            return;
        }
}

void TTermFormModel::SetParametersType(std::uint8_t type)
{
    if (type == ParametersType) return;
    // Each SwitchTo method converts from the current ParametersType, so the field must still hold
    // the old form during the switch. Any value past ptSternVolmer takes the Arrhenius path.
    switch (type) {
    case ptAmplitudes: SwitchToAmplitudes(); break;
    case ptContributions: SwitchToContributions(); break;
    case ptRatio: SwitchToRatio(); break;
    case ptSternVolmer: SwitchToSternVolmer(); break;
    default: SwitchToArrhenius(); break;
    }
    // Several switches pass through SwitchToAmplitudes, which sets ptAmplitudes midway; this
    // assignment leaves the requested type in place.
    ParametersType = type;
    Invalidate();
}

void TTermFormModel::SwitchToAmplitudes()
{
    // From contributions, the positive shares go back to amplitudes unless only the negative
    // family was normalized. Then the negative properties, terms and artifact are dropped. From
    // ratio, Stern Volmer or Arrhenius, N and the r values are multiplied back, and the larger
    // decay sets return to single decay times.
    const std::uint8_t from = ParametersType;
    if (from == ptContributions) {
        if (Normalization != nmNegative) ConvertContributionsToAmplitudes(false);
        RemoveNegativeTermProperties();
        DeleteAllNegativeTerms();
        DeleteModelParameter(NegativeArtifact);
    } else {
        ConvertRatiosToAmplitudes();
        if (from == ptSternVolmer || from == ptArrhenius) ReplaceDecayParameters(2);
    }
    TermsDecay = &TTermFormModel::CalculateTermsDecay;
    // Set here because the other switches call this method first and then test for ptAmplitudes.
    ParametersType = ptAmplitudes;
}

void TTermFormModel::SwitchToContributions()
{
    if (ParametersType != ptAmplitudes) SwitchToAmplitudes();
    // ParametersType is still ptAmplitudes at this point, so UpdateNegativeTerms does not make the
    // ratio itself. The conversion happens only once, on the next lines, and only under nmBoth.
    if (Normalization != nmNegative) ConvertAmplitudesToContributions(false);
    UpdateNegativeTerms();
    if (Normalization == nmBoth) ConvertNegativeToRatio();
    CreateNegativeTermProperties();
    TermsDecay = &TTermFormModel::CalculateContributionsDecay;
}

void TTermFormModel::SwitchToRatio()
{
    if (ParametersType == ptContributions) SwitchToAmplitudes();
    // From Stern Volmer or Arrhenius the amplitudes are already N and ratios, so only the decay
    // sets return to stride 2.
    if (ParametersType == ptAmplitudes)
        ConvertAmplitudesToRatios();
    else
        ReplaceDecayParameters(2);
    TermsDecay = &TTermFormModel::CalculateTermsDecay;
}

void TTermFormModel::SwitchToSternVolmer()
{
    if (ParametersType == ptContributions) SwitchToAmplitudes();
    // From ratio or Arrhenius the amplitudes are kept, and only the decay set is replaced.
    if (ParametersType == ptAmplitudes) ConvertAmplitudesToRatios();
    ReplaceDecayParameters(3);
    TermsDecay = &TTermFormModel::CalculateTermsDecay;
}

void TTermFormModel::SwitchToArrhenius()
{
    if (ParametersType == ptContributions) SwitchToAmplitudes();
    if (ParametersType == ptAmplitudes) ConvertAmplitudesToRatios();
    ReplaceDecayParameters(4);
    TermsDecay = &TTermFormModel::CalculateTermsDecay;
}

void TTermFormModel::SetNormalization(std::uint8_t normalization)
{
    // A value that is unchanged or above nmBoth returns. Every route starts from the current
    // Normalization. From nmPositive it normalizes the negatives. From nmNegative it normalizes
    // the positives. From nmBoth it turns r back into N_n and then denormalizes the family that
    // the target leaves plain.
    if (normalization == Normalization || normalization > nmBoth) return;
    switch (Normalization) {
    case nmPositive:
        ConvertAmplitudesToContributions(true);
        if (normalization == nmNegative)
            ConvertContributionsToAmplitudes(false);
        else
            ConvertNegativeToRatio();
        break;
    case nmNegative:
        ConvertAmplitudesToContributions(false);
        if (normalization == nmBoth)
            ConvertNegativeToRatio();
        else
            ConvertContributionsToAmplitudes(true);
        break;
    default:
        ConvertNegativeFromRatio();
        ConvertContributionsToAmplitudes(normalization != nmNegative);
        break;
    }
    // The normalization is stored only after the conversions, because they switch on the old
    // value.
    Normalization = normalization;
    Invalidate();
}

// ---------------------------------------------------------------- conversions

void TTermFormModel::ConvertAmplitudesToContributions(bool negative)
{
    // Turns a family of plain amplitudes into a total N (or N_n), a share for term 1 in the
    // artifact, and shares for terms from 2 on. For positive amplitudes 3 and 1, the sum is 4, so
    // N=4, a1=0.75 and a2=0.25.
    std::vector<TParameter*>& list = negative ? NegativeTerms : PositiveTerms;
    if (list.empty()) return;
    const int stride = negative ? 2 : TermStride;
    const int n = static_cast<int>(list.size()) / stride;
    TParameter* first = list.front();

    double sum = 0;
    bool sameSign = true;
    // The loop stops at the first value of the wrong sign. The family then falls back to N=n and
    // equal shares: amplitudes 2 and -1 give N=2 and shares of 0.5 each.
    for (int k = 0; k < n; ++k) {
        const double value = list[static_cast<std::size_t>(k * stride)]->Value;
        sum += value;
        if (negative ? value > 0 : value < 0) {
            sameSign = false;
            break;
        }
    }
    // All amplitudes 0 share a sign but give no shares: equal shares then.
    if (sum == 0) sameSign = false;
    const double share = (negative ? -1.0 : 1.0) / n;

    TParameter* artifact = NewParameter(negative ? "a_n1" : "a1", first->Value, negative ? -1 : 0, negative ? 0 : 1);
    // The artifact is placed right after the first parameter in the model but not in the list, so
    // the stride offsets in the list do not change.
    AddParameter(artifact, IndexOfParameter(first) + 1);
    (negative ? NegativeArtifact : PositiveArtifact) = artifact;

    first->Name = negative ? "N_n" : "N";
    // The artifact was created with the old first value before this line, so its share divides
    // that value by the new total. Negative amplitudes -2 and -6 give N_n=8, a_n1=-0.25 and
    // a_n2=-0.75.
    first->SetValue(sameSign ? std::fabs(sum) : n);
    SetValueInsideMargins(artifact, sameSign ? artifact->Value / first->Value : share);
    if (negative) {
        // The total of a negative family is a positive number within 0 … 10000, while its shares
        // lie within -1 … 0.
        first->SetLeftMargin(0);
        first->SetRightMargin(10000);
    }
    for (int k = 2; k <= n; ++k) {
        TParameter* term = list[static_cast<std::size_t>((k - 1) * stride)];
        term->Name = Numbered(negative ? "a_n" : "a", k);
        term->SetLeftMargin(negative ? -1 : 0);
        term->SetRightMargin(negative ? 0 : 1);
        SetValueInsideMargins(term, sameSign ? term->Value / first->Value : share);
    }
}

void TTermFormModel::ConvertContributionsToAmplitudes(bool negative)
{
    // Reverses the conversion above: the artifact is deleted and term 1 gets what remains. For N=4
    // and a2=0.25, a2 becomes 1 and a1 becomes (1-0.25)*4=3. For N_n=8 and a_n2=-0.75, a_n2
    // becomes -6 and the first becomes -2. With a single term the first becomes the total.
    std::vector<TParameter*>& list = negative ? NegativeTerms : PositiveTerms;
    if (list.empty()) return;
    const int stride = negative ? 2 : TermStride;
    const int n = static_cast<int>(list.size()) / stride;
    TParameter* first = list.front();
    const std::string& prefix = negative ? Prefixes.NegativeAmplitude : Prefixes.Amplitude;

    DeleteModelParameter(negative ? NegativeArtifact : PositiveArtifact);
    first->Name = Numbered(prefix, 1);

    double sum = 0;
    bool valid = true;
    for (int k = 2; k <= n; ++k) {
        const double c = list[static_cast<std::size_t>((k - 1) * stride)]->Value;
        sum += c;
        // Only the shares from term 2 on are judged; the artifact's value is not used. The first
        // bad share or partial sum sets every term, and the first parameter, to the fallback of 1
        // with the family's sign.
        valid = negative ? (sum >= -1 && c >= -1 && c < 0) : (sum <= 1 && c >= 0 && c <= 1);
        if (!valid) break;
    }
    const double total = first->Value;
    for (int k = 2; k <= n; ++k) {
        TParameter* term = list[static_cast<std::size_t>((k - 1) * stride)];
        term->Name = Numbered(prefix, k);
        term->SetLeftMargin(negative ? -10000 : 0);
        term->SetRightMargin(negative ? 0 : 10000);
        // The fallback amplitude has the family's sign: +1 would land far
        // inside a negative family's margins.
        SetValueInsideMargins(term, valid ? term->Value * total : (negative ? -1.0 : 1.0));
    }
    if (negative) {
        first->SetValue(valid ? (-1 - sum) * total : -1.0);
        first->SetLeftMargin(-10000);
        first->SetRightMargin(0);
    } else {
        first->SetValue(valid ? (1 - sum) * total : 1.0);
    }
}

void TTermFormModel::ConvertAmplitudesToRatios()
{
    // N keeps the first amplitude, and each later amplitude is divided by it: 2, 1 and 0.5 give
    // N=2, r1=0.5 and r2=0.25. When the first value is 0, only the names change.
    if (PositiveTerms.empty()) return;
    TParameter* first = PositiveTerms.front();
    first->Name = "N";
    const int n = static_cast<int>(PositiveTerms.size()) / TermStride;
    for (int k = 2; k <= n; ++k) {
        TParameter* term = PositiveTerms[static_cast<std::size_t>((k - 1) * TermStride)];
        term->Name = Numbered("r", k - 1);
        if (first->Value != 0) SetValueInsideMargins(term, term->Value / first->Value);
    }
}

void TTermFormModel::ConvertRatiosToAmplitudes()
{
    // Each ratio is multiplied by N: N=2 and r1=0.5 give a2=1.
    if (PositiveTerms.empty()) return;
    TParameter* first = PositiveTerms.front();
    first->Name = Numbered(Prefixes.Amplitude, 1);
    const int n = static_cast<int>(PositiveTerms.size()) / TermStride;
    for (int k = 2; k <= n; ++k) {
        TParameter* term = PositiveTerms[static_cast<std::size_t>((k - 1) * TermStride)];
        term->Name = Numbered(Prefixes.Amplitude, k);
        SetValueInsideMargins(term, term->Value * first->Value);
    }
}

void TTermFormModel::ConvertNegativeToRatio()
{
    // The first negative parameter, renamed "r", holds N_n divided by N: 3 and 6 give 0.5. With no
    // positive term, or N equal to 0, only the name changes.
    if (NegativeTerms.empty()) return;
    TParameter* first = NegativeTerms.front();
    first->Name = "r";
    if (!PositiveTerms.empty() && PositiveTerms.front()->Value != 0)
        first->SetValue(first->Value / PositiveTerms.front()->Value);
}

void TTermFormModel::ConvertNegativeFromRatio()
{
    // Multiplies r by N to give N_n again; with no positive term, only the name changes.
    if (NegativeTerms.empty()) return;
    TParameter* first = NegativeTerms.front();
    first->Name = "N_n";
    if (!PositiveTerms.empty()) first->SetValue(first->Value * PositiveTerms.front()->Value);
}

// ---------------------------------------------------------------- curves

double TTermFormModel::ExternalParameter(TFluorDataSet* dataSet, const char* name) const
{
    return dataSet->GetExternalParameter(name);
}

void TTermFormModel::AddDecay(double* out, int n, double amplitude, double tau, double w, double shift)
{
    // With no sink, the decay is drawn into the curve. While CollectTerms has set a sink, nothing
    // is written to out. Terms whose tau is not positive (NaN included) or whose amplitude is zero
    // are dropped. A nonzero shift scales the amplitude: with shift 2, w 0.5 and tau 1 the factor
    // is exp(-1).
    if (TermSink == nullptr) {
        AddExponentialDecay(out, n, amplitude, tau, w, shift);
        return;
    }
    // The same terms AddExponentialDecay adds, at the curve's first point.
    if (!(tau > 0) || amplitude == 0) return;
    TermSink->push_back({shift == 0 ? amplitude : amplitude * std::exp(-shift * w / tau), tau});
}

void TTermFormModel::CollectTerms(TFluorDataSet* dataSet, std::vector<TExponentialTerm>& terms)
{
    // The guard resets TermSink on every exit, including an exception from AddTerms, so later
    // calls draw curves again. It is built before TermSink points at the caller's vector.
    struct TSinkScope {
        std::vector<TExponentialTerm>*& Slot;
        ~TSinkScope() { Slot = nullptr; }
    } scope{TermSink};
    TermSink = &terms;
    // With a shift of 0 the collected amplitudes are left unscaled.
    AddTerms(dataSet, 0);
}

void TTermFormModel::CalculateTermsDecay(TFluorDataSet* dataSet, double shift)
{
    double* total = RequireCurve(dataSet->ThTotal, dataSet, "theoretical");
    const int count = AnalysedPoints(dataSet);
    const double w = dataSet->GetTimeStep();
    const int stride = TermStride;
    // Bounding n by both the count and the number of full groups keeps the p indexing inside
    // PositiveTerms when the two disagree.
    const int n = std::min(FluorExponentsCount, static_cast<int>(PositiveTerms.size()) / stride);
    // Read once per call: the conversion of the text is not for every term.
    double external = 0;
    if (ParametersType == ptSternVolmer)
        external = ExternalParameter(dataSet, "Concentration");
    else if (ParametersType == ptArrhenius)
        external = ExternalParameter(dataSet, "Temperature");
    const TParameter* const* p = PositiveTerms.data();
    for (int i = 0; i < n; ++i) {
        double amplitude;
        // Outside ptAmplitudes, the amplitude of term i (from 0) is N times its ratio: N=2 and
        // r1=0.5 give a second amplitude of 1.
        if (ParametersType == ptAmplitudes)
            amplitude = p[2 * i]->Value;
        else
            amplitude = i == 0 ? p[0]->Value : p[0]->Value * p[stride * i]->Value;
        double tau;
        if (ParametersType == ptSternVolmer) {
            const double tau0 = p[3 * i + 1]->Value;
            const double kq = p[3 * i + 2]->Value;
            // The inverse decay times add up: tau0=5, kq=0.1 and a concentration of 2 give
            // 1/(0.2+0.2)=2.5.
            tau = 1.0 / (1.0 / tau0 + external * kq);
        } else if (ParametersType == ptArrhenius) {
            const double tau0 = p[4 * i + 1]->Value;
            const double a = p[4 * i + 2]->Value;
            const double e = p[4 * i + 3]->Value;
            // The rate is 1/tau0 plus a times the exponential factor; with e=0 the factor is 1 and
            // tau becomes 1/(a+1/tau0).
            tau = 1.0 / (a * std::exp(-e / (8316.96 * external)) + 1.0 / tau0);
        } else {
            tau = p[2 * i + 1]->Value;
        }
        AddDecay(total, count, amplitude, tau, w, shift);
    }
}

void TTermFormModel::CalculateContributionsDecay(TFluorDataSet* dataSet, double shift)
{
    double* total = RequireCurve(dataSet->ThTotal, dataSet, "theoretical");
    const int count = AnalysedPoints(dataSet);
    const double w = dataSet->GetTimeStep();
    // Each amplitude and tau pair that ForEachContributionTerm passes is drawn with the same
    // shift.
    ForEachContributionTerm([&](double amplitude, double tau) { AddDecay(total, count, amplitude, tau, w, shift); });
}

// ---------------------------------------------------------------- readiness

bool TTermFormModel::CheckArtifact(TParameter* artifact, std::string& reason)
{
    // A null artifact passes. An artifact that exists must not be linked or fixed and must not
    // have intervals requested, because the fit removes it and FinishOptimization recomputes it
    // from the other shares. reason is written only on failure.
    if (artifact == nullptr) return true;
    const std::string quoted = "\"" + artifact->Name + "\"";
    if (artifact->InGroup) {
        reason = "Parameter " + quoted + " is an artifact parameter. It cannot be linked.";
        return false;
    }
    if (artifact->Fixed) {
        reason = "Parameter " + quoted + " is an artifact parameter. It cannot be fixed.";
        return false;
    }
    if (CIAnalysis && artifact->NeedsCIAnalysis) {
        reason = "Cannot calculate confidential intervals for artifact parameter " + quoted + ".";
        return false;
    }
    return true;
}

bool TTermFormModel::ReadyForAnalysis(std::string& reason)
{
    if (!TTheoreticalModel::ReadyForAnalysis(reason)) return false;
    // Every data set must carry the external parameter that CalculateTermsDecay reads, and the
    // first one without it is named. Forms other than contributions need nothing more.
    if (ParametersType == ptSternVolmer || ParametersType == ptArrhenius) {
        const std::string name = ParametersType == ptSternVolmer ? "Concentration" : "Temperature";
        for (const TFluorDataSet* ds : DataSets)
            if (!ds->HasExternalParameter(name)) {
                reason =
                    "Data set \"" + ds->Name + "\" does not contain necessary external parameter \"" + name + "\".";
                return false;
            }
        return true;
    }
    if (ParametersType != ptContributions) return true;

    // A "Ratio" constraint is needed whenever a normalized family has more than one term, because
    // PrepareOptimization creates one in exactly that case.
    const bool ratioMissing = GlobalConstraintsLoader == nullptr || GlobalConstraintsLoader->IndexOfType("Ratio") < 0;
    if (ratioMissing && ((Normalization != nmNegative && FluorExponentsCount > 1) ||
                         (Normalization != nmPositive && NegFluorExponentsCount > 1))) {
        reason = "Required constraint \"Ratio\" can not be created. Corresponding dll was not found.";
        return false;
    }
    if (Normalization != nmNegative) {
        if (!CheckArtifact(PositiveArtifact, reason)) return false;
        double sum = 0;
        // Stepping from 2 by 2 visits the shares from term 2 on, skipping N at 0 and its decay
        // time at 1. Shares 0.6 and 0.5 sum to 1.1 and fail.
        for (std::size_t k = 2; k < PositiveTerms.size(); k += 2) {
            const TParameter* a = PositiveTerms[k];
            sum += a->Value;
            if (a->LeftMargin < 0 || a->RightMargin > 1) {
                reason = "Parameter \"" + a->Name + "\" must have Minimum more than 0 and Maximum less than 1.";
                return false;
            }
        }
        if (sum > 1) {
            reason = "Sum of parameter values 'a' must be less than 1.";
            return false;
        }
    }
    if (Normalization != nmPositive) {
        // The negative artifact is checked only when negative terms exist. The negative shares
        // must lie within -1 … 0, and a sum below -1 fails.
        if (NegFluorExponentsCount > 0 && !CheckArtifact(NegativeArtifact, reason)) return false;
        double sum = 0;
        for (std::size_t k = 2; k < NegativeTerms.size(); k += 2) {
            const TParameter* a = NegativeTerms[k];
            sum += a->Value;
            if (a->LeftMargin < -1 || a->RightMargin > 0) {
                reason = "Parameter \"" + a->Name + "\" must have Minimum more than -1 and Maximum less than 0.";
                return false;
            }
        }
        if (sum < -1) {
            reason = "Sum of parameter values 'a_n' must be more than -1.";
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- fit

TBaseConstraint* TTermFormModel::MakeRatioConstraint(TDBInfoNode* root, const char* operation, const char* right,
                                                     const std::vector<TParameter*>& terms, int stride, int count)
{
    // The constraint's settings are saved into root, edited in sub node 0, and loaded back. List1
    // holds the names of terms 2 … count, each ending in CRLF: count 3 with stride 2 lists
    // terms[2] and terms[4].
    TBaseConstraint* constraint = AddConstraint("Ratio");
    constraint->SaveToDataBase(root);
    TDBInfoNode* settings = root->SubNode(0);
    std::string names;
    for (int i = 1; i < count; ++i) names += terms[static_cast<std::size_t>(i * stride)]->Name + "\r\n";
    settings->SetValue("Operation", operation);
    settings->SetValue("RightSideValue", right);
    settings->SetValue("List1", names);
    constraint->LoadFromDataBase(root);
    return constraint;
}

void TTermFormModel::TakeArtifactOut(TParameter* artifact, int& position, TFitParameterList* list)
{
    // position becomes -1 first, so PutArtifactBack restores nothing for an artifact that was
    // never removed. Each entry after the removed one has its optimization index lowered by one:
    // with entries 0 … 4 and the artifact at 2, entries 3 and 4 become 2 and 3.
    position = -1;
    if (list == nullptr) return;
    auto it = std::find(list->begin(), list->end(), static_cast<TParameterBase*>(artifact));
    // An artifact that is not in the list (fixed or linked) moves no index.
    if (it == list->end()) return;
    artifact->SetFixed(true);
    artifact->SetOptimizationIndex(-1);
    position = static_cast<int>(it - list->begin());
    list->erase(it);
    for (std::size_t j = static_cast<std::size_t>(position); j < list->size(); ++j)
        (*list)[j]->SetOptimizationIndex((*list)[j]->OptimizationIndex - 1);
}

void TTermFormModel::PutArtifactBack(TParameter* artifact, int& position, TFitParameterList* list, double value)
{
    // The inverse: the artifact is unfixed, its index restored, and later indexes raised. position
    // may equal the size when the artifact stood last. The value is assigned even when the
    // artifact is not reinserted.
    if (position >= 0 && list != nullptr && static_cast<std::size_t>(position) <= list->size()) {
        artifact->SetFixed(false);
        artifact->SetOptimizationIndex(position);
        for (std::size_t j = static_cast<std::size_t>(position); j < list->size(); ++j)
            (*list)[j]->SetOptimizationIndex((*list)[j]->OptimizationIndex + 1);
        list->insert(list->begin() + position, artifact);
    }
    position = -1;
    artifact->SetValue(value);
}

void TTermFormModel::PrepareOptimization(TFitParameterList* list)
{
    TTheoreticalModel::PrepareOptimization(list);
    // Only the contributions form adds anything to the base's preparation.
    if (ParametersType != ptContributions) return;
    {
        TDBInfoNode root;
        root.Add();
        // The positive shares must stay "LessThan" 1 and the negative shares "MoreThan" -1. With
        // one term there are no shares to constrain. root's fields are cleared before the second
        // constraint reuses them.
        if (Normalization != nmNegative && FluorExponentsCount > 1)
            PositiveRatioConstraint =
                MakeRatioConstraint(&root, "LessThan", "1", PositiveTerms, 2, FluorExponentsCount);
        if (Normalization != nmPositive && NegFluorExponentsCount > 1) {
            root.ClearFields();
            NegativeRatioConstraint =
                MakeRatioConstraint(&root, "MoreThan", "-1", NegativeTerms, 2, NegFluorExponentsCount);
        }
    }
    // The artifacts leave the fit, so the optimizer moves only totals, shares from term 2 on and
    // decay times. The negative position is recorded with the positive artifact already gone.
    if (PositiveArtifact != nullptr) TakeArtifactOut(PositiveArtifact, PositiveArtifactPosition, list);
    if (NegativeArtifact != nullptr) TakeArtifactOut(NegativeArtifact, NegativeArtifactPosition, list);
}

void TTermFormModel::FinishOptimization(TFitParameterList* list)
{
    // The pointers are cleared, so a second call deletes nothing.
    if (PositiveRatioConstraint != nullptr) DeleteConstraint(PositiveRatioConstraint);
    PositiveRatioConstraint = nullptr;
    if (NegativeRatioConstraint != nullptr) DeleteConstraint(NegativeRatioConstraint);
    NegativeRatioConstraint = nullptr;
    // The negative artifact is restored first, into the same list it left. The positive one then
    // returns at the position it held in the full list.
    if (NegativeArtifact != nullptr) {
        double sum = 0;
        for (std::size_t k = 2; k < NegativeTerms.size(); k += 2) sum += NegativeTerms[k]->Value;
        // Each artifact becomes the remainder of its family: a_n2=-0.3 and a_n3=-0.2 give
        // a_n1=-0.5, and the positive artifact gets 1 minus its family's share sum.
        PutArtifactBack(NegativeArtifact, NegativeArtifactPosition, list, -1 - sum);
    }
    if (PositiveArtifact != nullptr) {
        double sum = 0;
        for (std::size_t k = 2; k < PositiveTerms.size(); k += 2) sum += PositiveTerms[k]->Value;
        PutArtifactBack(PositiveArtifact, PositiveArtifactPosition, list, 1 - sum);
    }
    TTheoreticalModel::FinishOptimization(list);
}

// ---------------------------------------------------------------- storage

void TTermFormModel::SaveTermKeys(TDBInfoNode* node)
{
    // Contributions store both counts and the normalization, while the other forms store one
    // count. The keys must match those read by LoadTermKeys and CheckStoredTermCounts.
    if (!FluorescenceAnalysis) return;
    node->Fields.Add("ParametersType=" + GetParametersTypeText());
    if (ParametersType == ptContributions) {
        node->Fields.Add("PosFluorExponentsCount=" + rtl::IntToStr(FluorExponentsCount));
        node->Fields.Add("NegFluorExponentsCount=" + rtl::IntToStr(NegFluorExponentsCount));
        node->Fields.Add("Normalization=" + GetNormalizationText());
    } else {
        node->Fields.Add("FluorExponentsCount=" + rtl::IntToStr(FluorExponentsCount));
    }
}

int TTermFormModel::StoredCount(const TDBInfoNode* node, const char* key, int minimum, int maximum)
{
    // A count outside the range throws, naming the key and the range: for example a stored 0 for
    // "FluorExponentsCount" with minimum 1.
    const int count = rtl::StrToInt(node->Value(key));
    if (count < minimum || count > maximum)
        throw rtl::Exception(std::string("The stored \"") + key + "\" " + std::to_string(count) + " is outside " +
                             std::to_string(minimum) + " … " + std::to_string(maximum));
    return count;
}

void TTermFormModel::CheckStoredTermCounts(const TDBInfoNode* node)
{
    // Only checks the node and changes nothing, so a node can be rejected before LoadTermKeys
    // alters the model.
    if (node->Value("ParametersType") == ParametersTypeTexts[ptContributions]) {
        StoredCount(node, "PosFluorExponentsCount", 1, MaxTermCount);
        StoredCount(node, "NegFluorExponentsCount", 0, MaxTermCount);
    } else {
        StoredCount(node, "FluorExponentsCount", 1, MaxTermCount);
    }
}

void TTermFormModel::LoadTermKeys(TDBInfoNode* node)
{
    if (!FluorescenceAnalysis) return;
    // The form is set first, so the counts resize the families of that form. The normalization
    // comes last and converts the resized families.
    SetParametersTypeText(node->Value("ParametersType"));
    if (ParametersType == ptContributions) {
        SetFluorExponentsCount(rtl::StrToInt(node->Value("PosFluorExponentsCount")));
        SetNegFluorExponentsCount(rtl::StrToInt(node->Value("NegFluorExponentsCount")));
        SetNormalizationText(node->Value("Normalization"));
    } else {
        SetFluorExponentsCount(rtl::StrToInt(node->Value("FluorExponentsCount")));
    }
}

// ---------------------------------------------------------------- starting values

void TTermFormModel::DefaultEstimates(const TFluorDataSet* dataSet, int n, double* out)
{
    // Spreads n amplitudes evenly below 0.4, and n decay times evenly on a log scale between w and
    // w*c with both ends excluded. n=1, w=0.1 and c=1000 give an amplitude of 0.2 and
    // tau=10^0.5≈3.16. out takes amplitude and tau pairs, the layout the Set…Estimates methods
    // read.
    const double w = dataSet->GetTimeStep();
    const double c = dataSet->AnalysedChannelsCount;
    const double low = std::log10(w);
    const double high = std::log10(w * c);
    for (int i = 0; i < n; ++i) {
        out[2 * i] = 0.4 * (i + 1) / (n + 1);
        out[2 * i + 1] = std::pow(10.0, low + (i + 1) * (high - low) / (n + 1));
    }
}

void TTermFormModel::AllocateEstimateBuffers(TEstimateBuffers& buffers, bool anisotropy) const
{
    // Every buffer is sized for the largest analysed count over the data sets, doubled under
    // anisotropy for two curves. The response buffer exists only when some data set uses
    // convolution, sized by the largest channel count. The pointers into term stay valid only
    // while the vectors are not resized.
    int analysed = 0;
    int binned = 0;
    bool response = false;
    for (const TFluorDataSet* ds : DataSets) {
        analysed = std::max(analysed, ds->AnalysedChannelsCount);
        if (ds->Convolution) {
            response = true;
            binned = std::max(binned, ds->GetChannelsCount());
        }
    }
    const std::size_t factor = anisotropy ? 2 : 1;
    const std::size_t points = factor * static_cast<std::size_t>(std::max(analysed, 0));
    buffers.Y.assign(points, 0.0);
    buffers.Work.assign(points, 0.0);
    buffers.X.assign(points, 0.0);
    buffers.Variance.assign(points, 0.0);
    buffers.Response.assign(response ? factor * static_cast<std::size_t>(binned) : 0, 0.0);
    buffers.ModelCurve.assign(anisotropy ? points : 0, 0.0);
    TTermObject<double, long>& term = buffers.Term;
    term = TTermObject<double, long>{};
    term.Y = buffers.Y.data();
    term.Work = buffers.Work.data();
    term.X = buffers.X.data();
    term.Variance = buffers.Variance.data();
    term.Response = nullptr;
    term.ModelCurve = anisotropy ? buffers.ModelCurve.data() : nullptr;
}

void TTermFormModel::DeconvolveDecay(TTermObject<double, long>& term)
{
    const bool anisotropy = term.Settings[2] == 1;
    // When Settings[1] is 3, the last k values are passed to ConvolveWithExponential on Y, Y is
    // copied into Variance, and the mode drops to 2. Under anisotropy k is half of Curves.
    if (term.Settings[1] == 3) {
        long k = anisotropy ? term.Curves / 2 : term.Curves;
        if (k > 0 && term.ValueCount >= k) {
            ConvolveWithExponential(term.Y, term.Values + (term.ValueCount - k), static_cast<int>(term.Curves),
                                    static_cast<int>(term.Count), term.TimeStep, anisotropy ? 1 : 0);
            std::copy(term.Y, term.Y + term.Curves * term.Count, term.Variance);
        }
        term.Settings[1] = 2;
        term.ValueCount -= k;
    }
    if (!anisotropy) return;
    // Under anisotropy the last remaining value is g. Y holds two curves of n points back to back.
    const double g = term.Values[term.ValueCount - 1];
    const long n = term.Count;
    if (term.Response != nullptr) {
        TwoExpDeconvolution<double, long double, long> deconvolution(n, term.TimeStep, 0.005, 0.08L, 0.02L, 0.2L, 9,
                                                                     15);
        deconvolution.GFactor = g;
        deconvolution.Run(term.Y, term.Response, term.Variance, term.ModelCurve);
    } else {
        for (long i = 0; i < n; ++i) {
            // For example Y[i]=3, Y[n+i]=1, g=1 and a ModelCurve value of 4 give 0.5.
            const double sum = term.ModelCurve[i];
            // A zero model intensity gives no anisotropy rather than a
            // division by zero.
            term.ModelCurve[i] = sum != 0 ? (term.Y[i] - g * term.Y[n + i]) / sum : 0.0;
        }
    }
    // The result replaces both Y and Variance as a single curve, and g is dropped from the values.
    std::copy(term.ModelCurve, term.ModelCurve + n, term.Variance);
    std::copy(term.ModelCurve, term.ModelCurve + n, term.Y);
    term.Settings[1] = 1;
    term.Curves = 1;
    term.Response = nullptr;
    term.ValueCount -= 1;
}

bool TTermFormModel::EstimateRecord(TTermObject<double, long>& term)
{
    // Deconvolving first hands the estimator a single plain decay record. The method returns true
    // unless PronyEstimateFailed reports the result of EstimateExponentials as a failure.
    DeconvolveDecay(term);
    Exponent<TTermObject<double, long>, double, long double, long> estimator(term);
    return !PronyEstimateFailed(EstimateExponentials(estimator));
}

void TTermFormModel::SetAmplitudeEstimates(const double* e)
{
    // e holds an amplitude and tau pair per term, written to slots 0 and 1 of each group; a zero
    // tau becomes 1.
    const int n = static_cast<int>(PositiveTerms.size()) / TermStride;
    for (int i = 0; i < n; ++i) {
        SetValueInsideMargins(PositiveTerms[static_cast<std::size_t>(i * TermStride)], e[2 * i]);
        SetValueInsideMargins(PositiveTerms[static_cast<std::size_t>(i * TermStride + 1)],
                              e[2 * i + 1] == 0 ? 1.0 : e[2 * i + 1]);
    }
}

void TTermFormModel::SetContributionEstimates(const double* e)
{
    const int n = static_cast<int>(PositiveTerms.size()) / 2;
    const int m = static_cast<int>(NegativeTerms.size()) / 2;
    double total = 0;
    if (Normalization == nmNegative) {
        SetAmplitudeEstimates(e);
    } else {
        // The estimated amplitudes sum to N, and each becomes a share: amplitudes 3 and 1 give
        // N=4, a1=0.75 and a2=0.25. A sum of 0 writes the raw pairs instead.
        for (int i = 0; i < n; ++i) total += e[2 * i];
        if (total == 0) {
            SetAmplitudeEstimates(e);
        } else if (n > 0) {
            SetValueInsideMargins(PositiveTerms[0], total);
            SetValueInsideMargins(PositiveTerms[1], e[1]);
            if (PositiveArtifact != nullptr) SetValueInsideMargins(PositiveArtifact, e[0] / total);
            for (int j = 1; j < n; ++j) {
                SetValueInsideMargins(PositiveTerms[static_cast<std::size_t>(2 * j)], e[2 * j] / total);
                SetValueInsideMargins(PositiveTerms[static_cast<std::size_t>(2 * j + 1)], e[2 * j + 1]);
            }
        }
    }
    // e has no estimates for the negative family. Plain amplitudes start at -1. A normalized
    // family starts with N_n=m, or under nmBoth with the ratio m/total, and shares of -1/m: m=2
    // and total 4 give r=0.5 and shares of -0.5.
    if (m == 0) return;
    if (Normalization == nmPositive) {
        for (int i = 0; i < m; ++i) SetValueInsideMargins(NegativeTerms[static_cast<std::size_t>(2 * i)], -1.0);
    } else {
        SetValueInsideMargins(NegativeTerms[0], Normalization == nmBoth && total != 0 ? m / total : double(m));
        if (NegativeArtifact != nullptr) SetValueInsideMargins(NegativeArtifact, -1.0 / m);
        for (int i = 1; i < m; ++i) SetValueInsideMargins(NegativeTerms[static_cast<std::size_t>(2 * i)], -1.0 / m);
    }
    for (int i = 0; i < m; ++i) SetValueInsideMargins(NegativeTerms[static_cast<std::size_t>(2 * i + 1)], 1.0);
}

void TTermFormModel::SetRatioEstimates(const double* e)
{
    const int n = static_cast<int>(PositiveTerms.size()) / TermStride;
    if (n == 0) return;
    // N takes the first amplitude, and the others are divided by it when it is positive: 2 and 1
    // give N=2 and r1=0.5. Decay times are written only at stride 2.
    SetValueInsideMargins(PositiveTerms[0], e[0]);
    for (int i = 1; i < n; ++i)
        SetValueInsideMargins(PositiveTerms[static_cast<std::size_t>(i * TermStride)],
                              e[0] > 0 ? e[2 * i] / e[0] : e[2 * i]);
    if (TermStride == 2)
        for (int i = 0; i < n; ++i)
            SetValueInsideMargins(PositiveTerms[static_cast<std::size_t>(i * TermStride + 1)], e[2 * i + 1]);
}

void TTermFormModel::SetSternVolmerEstimates(const double* e)
{
    SetRatioEstimates(e);
    const int n = static_cast<int>(PositiveTerms.size()) / TermStride;
    // The estimates give decay times, not tau0, kq, A or E values, so every decay slot of every
    // term starts at 1.
    for (int i = 0; i < n; ++i)
        for (int k = 1; k < TermStride; ++k)
            SetValueInsideMargins(PositiveTerms[static_cast<std::size_t>(i * TermStride + k)], 1.0);
}

void TTermFormModel::SetArrheniusEstimates(const double* e)
{
    // The loop above runs to TermStride, so it covers the four Arrhenius slots too.
    SetSternVolmerEstimates(e);
}

void TTermFormModel::SetEstimatesOfForm(const double* e)
{
    // e must follow DefaultEstimates' pair layout; any type past ptSternVolmer takes the Arrhenius
    // rule.
    switch (ParametersType) {
    case ptAmplitudes: SetAmplitudeEstimates(e); break;
    case ptContributions: SetContributionEstimates(e); break;
    case ptRatio: SetRatioEstimates(e); break;
    case ptSternVolmer: SetSternVolmerEstimates(e); break;
    default: SetArrheniusEstimates(e); break;
    }
}
