#pragma once
// What the main window's analysis commands need of the data-container view
// (the analysis-info window): its visibility, clearing it, showing the
// selected unit again, and the analysis window (first and last channel of
// the fit) it keeps per analysis kind and container name. The view
// implements this; without a view the data sets keep their own windows.

#include <string>

#include "framework/Analysiskinds.h"

class TContainerViewLink {
public:
    virtual ~TContainerViewLink() = default;
    virtual bool IsVisible() const = 0;
    virtual void ClearView() = 0;
    virtual void ShowSelectedUnit() = 0;
    virtual int GetStartChannel(AnalysisKind kind, const std::string& containerName) const = 0;
    virtual int GetEndChannel(AnalysisKind kind, const std::string& containerName) const = 0;
};
