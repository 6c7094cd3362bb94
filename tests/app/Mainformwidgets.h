#pragma once
// The main window's commands and drop-down buttons as the tests reach them:
// by object name, as a user's tools would.

#include <gtest/gtest.h>

#include <QAction>
#include <QObject>
#include <QString>
#include <QToolButton>

#include <string>

#include "Named.h"
#include "framework/Analysiskinds.h"

inline QAction* Command(const QObject& form, const char* name)
{
    return Named<QAction>(form, name);
}

// The drop-down generation button of a kind with Initial and Sliding, with
// the two items of its menu.
struct TDropDownButton {
    QToolButton* Button = nullptr;
    QAction* InitialItem = nullptr;
    QAction* SlidingItem = nullptr;
};

inline TDropDownButton DropDownButton(const QObject& form, AnalysisKind kind)
{
    using K = AnalysisKind;
    const std::string suffix = kind == K::Fluorescence       ? "FD"
                               : kind == K::Anisotropy       ? "AD"
                               : kind == K::Autocorrelation  ? "AC"
                               : kind == K::Crosscorrelation ? "CC"
                                                             : "IATD";
    return {Named<QToolButton>(form, ("Prepare" + suffix + "Btn").c_str()),
            Command(form, (suffix + "InitialGenetationLMI").c_str()),
            Command(form, (suffix + "SlidingGenetationLMI").c_str())};
}
