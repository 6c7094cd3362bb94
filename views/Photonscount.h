#pragma once
// "Photons Count Calculator": counts the photons of one trace of a
// macro-time chart inside one of the chart's marker intervals, by one pass
// of the measurement's calculator.

#include <QDialog>

#include <functional>
#include <string>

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

    void CalculateBtnClick();
    void CloseBtnClick();
    bool ReportProgress(int percent);

    // The progress list writer: (text, line) -> line; line -1 appends.
    std::function<int(const std::string& text, int line)> OnMessage;

    TFlowCalculator* Calculator = nullptr;
    TIntervalManager* IntervalManager = nullptr;
    TTeskDataSetInfo* DataSetInfo = nullptr;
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

private:
    int WriteMessage(const std::string& text, int line);
    bool ChartShowsTotal = false;
};
