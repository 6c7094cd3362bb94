#pragma once
// The import and configuration commands beside the window: the import
// wizard over the import record, and emptying what the measurements about
// to be replaced filled (the data-unit lists with their units and the
// dependence charts). The loading itself is Measurementload.h's.

#include "app/Windowparts.h"

class QWidget;
class TTeskWizard;

class TImportCommand {
public:
    // The wizard is a child of `window`.
    TImportCommand(QWidget& window, const TWindowParts& parts) : Window(window), Parts(parts) {}
    // The wizard goes with the command: it works on the record.
    ~TImportCommand();
    TImportCommand(const TImportCommand&) = delete;
    TImportCommand& operator=(const TImportCommand&) = delete;

    // The import wizard over the import record; made at first use.
    TTeskWizard& Wizard();
    // Shows the wizard for an import, or for the configuration of the
    // measurements already imported; true when the user accepted.
    bool RunWizard(bool importMode);
    // Empties the seven data-unit lists with their units and the
    // dependence charts.
    void ClearDataUnits();

private:
    QWidget& Window;
    TWindowParts Parts;
    TTeskWizard* FWizard = nullptr;
};
