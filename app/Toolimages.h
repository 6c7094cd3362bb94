#pragma once
// The indexes of the tool bar's image list (painted in Toolicons.cpp); no Qt,
// so that the command table can name them.

// Images of the tool bar by index. The generation buttons swap between the
// Initial and the Sliding image of their kind.
enum TToolImage {
    tiImport = 0,
    tiExport = 1,
    tiExportMacroTraces = 2,
    tiShiftDetection = 3,
    tiAnalysisInfo = 4,
    tiFluorInitial = 5,
    tiFluorSliding = 6,
    tiAnisoInitial = 7,
    tiAnisoSliding = 8,
    tiACInitial = 9,
    tiACSliding = 10,
    tiFCS = 11,
    tiFCCS = 12,
    tiSelectedGuesses = 13,
    tiSlidingGuesses = 14,
    tiSingleAnalysis = 15,
    tiSlidingAnalysis = 16,
    tiStop = 17,
    tiCI = 18,
    tiOptions = 19,
    tiIATDInitial = 20,
    tiIATDSliding = 21,
    tiCCInitial = 22,
    tiCCSliding = 23,
    tiExportAC = 24,
    tiImageCount = 25,
};
