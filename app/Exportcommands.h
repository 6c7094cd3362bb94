#pragma once
// The export dialogs of the main window, set up from the window's parts.

class QWidget;
class TDependencePanel;
class TTeskDataSetFrame;
class TTeskDataSetInfo;

// The macro-time export over the frame's traces of the three measurements
// and the four dependence charts; modal, the window's one for the session.
void ShowMacroTracesExport(QWidget* parent, TTeskDataSetFrame& frame, const TDependencePanel& dependence,
                           TTeskDataSetInfo* info);
