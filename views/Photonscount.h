#pragma once
// "Photons Count Calculator": counts the photons of one trace of a
// macro-time chart inside one of the chart's marker intervals, by one pass
// of the measurement's calculator.

#include <QDialog>

#include <functional>
#include <string>
#include <utility>

class QComboBox;
class QLabel;
class QPushButton;
class TFlowCalculator;
class TIntervalManager;
class TTeskDataSetInfo;

namespace gui {
class TChart;
}

class TCalcPhotonsDlg : public QDialog {
    Q_OBJECT
public:
    // `chartShowsTotal`: the chart draws the total of the measurement under
    // another title (the burst form's trace); its count then covers the
    // channels that total is made of.
    TCalcPhotonsDlg(QWidget* owner, TTeskDataSetInfo* info, TIntervalManager* manager, gui::TChart* chart,
                    TFlowCalculator* calculator, bool chartShowsTotal = false);

    // The progress list writer: (text, line) -> line; line -1 appends.
    void SetOnMessage(std::function<int(const std::string& text, int line)> onMessage)
    {
        FOnMessage = std::move(onMessage);
    }

    // What the count runs on (none owned).
    TFlowCalculator* Calculator() const { return FCalculator; }
    TIntervalManager* IntervalManager() const { return FIntervalManager; }
    TTeskDataSetInfo* DataSetInfo() const { return FDataSetInfo; }
    const std::function<int(const std::string& text, int line)>& OnMessage() const { return FOnMessage; }

    void CalculateBtnClick();
    void CloseBtnClick();
    bool ReportProgress(int percent);

private:
    int WriteMessage(const std::string& text, int line);

    TFlowCalculator* FCalculator = nullptr;
    TIntervalManager* FIntervalManager = nullptr;
    TTeskDataSetInfo* FDataSetInfo = nullptr;
    bool ChartShowsTotal = false;
    std::function<int(const std::string& text, int line)> FOnMessage;
    int ProgressLine = 0;
    int LastPercent = 0;

    QLabel* Label1 = nullptr;
    QComboBox* ChannelsComboBox = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* IntervalsComboBox = nullptr;
    QPushButton* CalculateBtn = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* ResultLabel = nullptr;
    QPushButton* CloseBtn = nullptr;
};
