/*
 * Counts the flow events of one chart trace inside one interval of the interval manager, in a
 * single pass of the measurement's calculator. The constructor fills the interval list from the
 * manager and the channel list from the chart's series that have points. It enables Calculate only
 * when both lists are real and the data-set info is present. CalculateBtnClick swaps the
 * calculator's characteristics for one events count, routes the reader's progress to
 * ReportProgress for the pass, and shows either the total or the failure. Every status line goes
 * through WriteMessage, and ProgressLine holds the line that progress and the result overwrite.
 */
#include "views/Photonscount.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "views/rules/Burstroutines.h"
#include "views/Progresshook.h"
#include "flow/Flowcalculator.h"
#include "flow/Flowintensity.h"
#include "components/Intervalmanager.h"
#include "components/Markers.h"
#include "session/Tdsinfo.h"
#include "gui/Chart.h"
#include "rtl/Numbertext.h"

TCalcPhotonsDlg::TCalcPhotonsDlg(QWidget* owner, TTeskDataSetInfo* info, TIntervalManager* manager, gui::TChart* chart,
                                 TFlowCalculator* calculator, bool chartShowsTotal)
    : QDialog(owner),
      FCalculator(calculator),
      FIntervalManager(manager),
      FDataSetInfo(info),
      ChartShowsTotal(chartShowsTotal)
{
    setObjectName(QStringLiteral("CalcPhotonsDlg"));
    setWindowTitle(QStringLiteral("Photons Count Calculator"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    Label1 = new QLabel(QStringLiteral("Channel:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ChannelsComboBox = new QComboBox(this);
    ChannelsComboBox->setObjectName(QStringLiteral("ChannelsComboBox"));
    Label2 = new QLabel(QStringLiteral("Markers:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    IntervalsComboBox = new QComboBox(this);
    IntervalsComboBox->setObjectName(QStringLiteral("IntervalsComboBox"));
    CalculateBtn = new QPushButton(QStringLiteral("Calculate"), this);
    CalculateBtn->setObjectName(QStringLiteral("CalculateBtn"));
    CalculateBtn->setEnabled(false);
    Label3 = new QLabel(QStringLiteral("Photons count:"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    ResultLabel = new QLabel(this);
    ResultLabel->setObjectName(QStringLiteral("ResultLabel"));
    ResultLabel->setMinimumWidth(120);
    ResultLabel->setWordWrap(true);
    CloseBtn = new QPushButton(QStringLiteral("Close"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));

    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(ChannelsComboBox, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(IntervalsComboBox, 1, 1);
    grid->addWidget(Label3, 2, 0);
    grid->addWidget(ResultLabel, 2, 1);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CalculateBtn);
    buttons->addStretch(1);
    buttons->addWidget(CloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);
    setMinimumWidth(300);

    connect(CalculateBtn, &QPushButton::clicked, this, [this] { CalculateBtnClick(); });
    connect(CloseBtn, &QPushButton::clicked, this, [this] { CloseBtnClick(); });

    // Without a calculator or a chart both lists stay empty and Calculate stays disabled.
    if (!calculator || !chart) return;
    // Items are added in the manager's order, so a combo index is also the manager's interval
    // index; "None" appears only when Calculate will stay disabled.
    if (manager && manager->GetIntervalCount() > 0)
        for (int i = 0; i < manager->GetIntervalCount(); ++i) IntervalsComboBox->addItem(manager->GetIntervalTitle(i));
    else
        IntervalsComboBox->addItem(QStringLiteral("None"));
    IntervalsComboBox->setCurrentIndex(0);
    // Only series with points are listed, so a combo index need not match a chart series index;
    // the count later goes by the title text.
    for (int i = 0; i < chart->SeriesCount(); ++i)
        if (chart->Series(i)->Count() > 0) ChannelsComboBox->addItem(chart->Series(i)->Title());
    const bool haveSeries = ChannelsComboBox->count() > 0;
    if (!haveSeries) ChannelsComboBox->addItem(QStringLiteral("None"));
    ChannelsComboBox->setCurrentIndex(0);
    // Without an interval there is nothing to count in.
    CalculateBtn->setEnabled(haveSeries && manager && manager->GetIntervalCount() > 0 && info);
}

// Without a writer the message is dropped and the given line is returned, or 0 for an append (-1),
// so the ProgressLine arithmetic still holds.
int TCalcPhotonsDlg::WriteMessage(const std::string& text, int line)
{
    if (FOnMessage) return FOnMessage(text, line);
    return line < 0 ? 0 : line;
}

// Writes only when the percent changes, always onto ProgressLine, so a run of 5, 5, 6 shows "5%"
// and then "6%" on one line; it returns false for every call.
bool TCalcPhotonsDlg::ReportProgress(int percent)
{
    if (percent != LastPercent) {
        WriteMessage(std::to_string(percent) + "%", ProgressLine);
        LastPercent = percent;
    }
    return false;
}

void TCalcPhotonsDlg::CalculateBtnClick()
{
    if (!FCalculator || !FCalculator->GetFlowSource() || !FIntervalManager || !FDataSetInfo) return;
    const int index = IntervalsComboBox->currentIndex();
    TInterval* interval = FIntervalManager->GetInterval(index);
    if (!interval) return;
    // This check comes before ClearCharacteristics, so a pass already running keeps its
    // characteristics.
    if (FCalculator->IsRunning()) {
        WriteMessage(std::string("Photons count: ") + TFlowCalculator::BusyMessage, -1);
        return;
    }
    FCalculator->ClearCharacteristics();
    // A null from the cast means the created characteristic is no events count, and nothing runs.
    auto* count = dynamic_cast<TFlowEventsCount*>(FCalculator->AddCharacteristic("Flow events count"));
    if (!count) return;
    count->AddInterval(interval->GetMin(), interval->GetMax());
    // PhotonCountChannels sets all through its reference; when it is true the returned list is
    // ignored and every channel is selected.
    bool all = false;
    const std::vector<int> channels =
        views::PhotonCountChannels(*FDataSetInfo, ChannelsComboBox->currentText().toStdString(), ChartShowsTotal, all);
    if (all)
        count->SelectAllChannels();
    else
        for (int channel : channels) count->SelectChannel(channel, true);

    ProgressLine = WriteMessage("Calculating photons count...", -1) + 1;
    LastPercent = 0;
    TFlowSource* source = FCalculator->GetFlowSource();
    {
        // The scope gives back the reader's previous handler when the block ends, also when
        // Calculate raises.
        views::TProgressHookScope hook(*source, [this](int percent) { return ReportProgress(percent); });
        FCalculator->Calculate();
    }

    // A failed pass has no count to show: its message goes in its place.
    const std::string failure = FCalculator->FailureMessage();
    // "Done" or the failure overwrites the progress line, and the line after it is then blanked.
    WriteMessage(failure.empty() ? "Done" : failure, ProgressLine);
    ProgressLine += 1;
    WriteMessage("", ProgressLine);
    ResultLabel->setText(QString::fromStdString(failure.empty() ? rtl::FloatToStr(count->Total) : failure));
}

void TCalcPhotonsDlg::CloseBtnClick()
{
    reject();
}
