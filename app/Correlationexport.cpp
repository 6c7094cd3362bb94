#include "app/Correlationexport.h"

#include <QDir>
#include <QString>

#include <cstdint>

#include "session/Exportcorrelations.h"
#include "session/Exportfile.h"
#include "experiment/Experiment.h"
#include "framework/Analysiskinds.h"
#include "gui/Chartexport.h"
#include "rtl/Hooks.h"

namespace {

constexpr const char* Caption = "Export Autocorrelations";

}  // namespace

void ExportCorrelationsCommand(const TCorrelationExportHost& host)
{
    if (host.Experiment == nullptr || !host.Kind || !IsCorrelationExportKind(*host.Kind)) return;
    const AnalysisKind kind = *host.Kind;
    const QString start = QDir::home().filePath(QString::fromStdString(CorrelationExportFileName(kind)));
    const QString path =
        gui::AskSaveFileName(host.Parent, QString::fromLatin1(Caption), start,
                             QStringLiteral("Data files (*.txt);;All files (*)"), QStringLiteral("txt"));
    if (path.isEmpty()) return;

    const bool many = host.Experiment->GetDataUnitsCount(kind) > CorrelationExportManyUnits;
    // Cleared before the busy state runs the queue: a Stop clicked from then
    // on ends this export.
    if (many && host.ClearStop) host.ClearStop();
    const auto message = [&host](const std::string& text, int line) {
        return host.Message ? host.Message(text, line) : line;
    };
    int line = -1;
    if (many) line = message("Exporting " + AnalysisTypeName(kind) + " curves ...", -1) + 1;
    int lastPercent = -1;
    uint32_t lastPump = rtl::GetTickCount();
    const auto progress = [&](int done, int total) {
        if (!many) return true;
        const int percent = total > 0 ? done * 100 / total : 100;
        if (percent != lastPercent) {
            lastPercent = percent;
            line = message(std::to_string(percent) + "%", line);
        }
        // Stop can only be clicked while the queue runs.
        if (rtl::GetTickCount() - lastPump >= 100) {
            lastPump = rtl::GetTickCount();
            rtl::ProcessMessages();
        }
        return !(host.StopRequested && host.StopRequested());
    };

    const auto work = [&] {
        // Written unit by unit into the file: a Stop or a failure leaves no
        // temporary and the older file as it was.
        const TExportEnd end = WriteExportFile(path.toStdString(), Caption, [&](rtl::TTextSink& sink) {
            return WriteCorrelationExport(sink, *host.Experiment, kind, progress);
        });
        if (end == TExportEnd::Stopped)
            message("Stopped: nothing written", line);
        else if (many)
            message(end == TExportEnd::Written ? "Done" : "Not written", line);
    };
    if (many && host.RunLongCommand)
        host.RunLongCommand(work);
    else
        work();
}
