/*
 * Drives the modal import wizard through a zero-delay timer, which runs inside the wizard's own
 * event loop while the menu trigger waits for the wizard to close. Inside that callback the pages
 * are walked with Next, the hooks are called at their pages, and reachedFinish is set before the
 * wizard is closed.
 */
#pragma once
// File > Import Tesk Data with the wizard driven as a user does: one
// measurement without a scatter, the file chosen in the browser of `folder`,
// Finish; `onExperiment` may change the page of the experiment's type and
// detectors, `onParameters` the last page before Finish. Says whether the
// wizard reached Finish.

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>

#include "Mainformwidgets.h"
#include "app/Main.h"
#include "dialogs/Dswizard.h"
#include "dialogs/Teskwizard.h"
#include "dialogs/rules/Dswizardrules.h"

inline bool ImportThroughWizard(TMainForm& form, const std::string& folder, const std::string& fileName,
                                const std::function<void(TTeskWizard&)>& onParameters = {},
                                const std::function<void(TTeskWizard&)>& onExperiment = {})
{
    TTeskWizard* wizard = form.TeskWizard();
    bool reachedFinish = false;
    QTimer::singleShot(0, wizard, [&] {
        auto next = [&] { QTest::mouseClick(Named<QPushButton>(*wizard, "NextButton"), Qt::LeftButton); };
        next();
        if (onExperiment) onExperiment(*wizard);
        next();
        auto* convolution = Named<QCheckBox>(*wizard, "IsConvolutionCheckBox");
        // Unchecks the convolution box by clicking near its left edge at half height, where its
        // indicator sits, and only if it is checked on the options page.
        if (wizard->CurrentPage() == wpOptions && convolution->isChecked())
            QTest::mouseClick(convolution, Qt::LeftButton, {}, QPoint(8, convolution->height() / 2));
        // At most four Nexts: a page that will not advance ends the walk instead of looping.
        for (int i = 0; i < 4 && wizard->CurrentPage() != wpFiles; ++i) next();
        if (wizard->CurrentPage() == wpFiles) {
            wizard->ChangeFolder(folder);
            // The sample files are shown by clicking their tab on the page control's tab bar.
            QTabBar* tabs = Named<QTabBar>(*Named<TTabbedPages>(*wizard, "DataPageControl"), "Tabs");
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(ftSample).center());
            auto* files = Named<QListWidget>(*wizard, "FilesListBox");
            const auto items = files->findItems(QString::fromStdString(fileName), Qt::MatchExactly);
            // A file is picked only if exactly one item matches its name; otherwise Next is
            // pressed with none chosen.
            if (items.size() == 1) {
                files->setCurrentItem(items.front());
                const QPoint at = files->visualItemRect(items.front()).center();
                QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(files->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseRelease(files->viewport(), Qt::LeftButton, {}, at);
            }
            next();
        }
        // Finish counts as reached only on the parameters page with the Next button labelled
        // Finish.
        reachedFinish =
            wizard->CurrentPage() == wpParameters && Named<QPushButton>(*wizard, "NextButton")->text() == "Finish";
        if (reachedFinish && onParameters) onParameters(*wizard);
        if (reachedFinish) next();
        // If the wizard is still open, whether Finish failed or was never reached, rejecting it
        // ends its loop so the trigger returns.
        if (wizard->isVisible()) wizard->reject();
    });
    Command(form, "ImportTeskDataMenuItem")->trigger();
    return reachedFinish;
}
