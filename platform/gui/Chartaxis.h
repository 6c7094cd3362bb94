#pragma once
// One axis of a chart: its logical range, labels through the platform's
// float patterns, title, grid and the value <-> pixel conversions.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

#include <vector>

class QCPAxis;

namespace gui {

class TChart;

enum class TAxisPlace { Bottom, Left, Top, Right };

struct TTickLabel {
    QString Text;
    QRect Rect;
};

// One axis. Its range is logical: whatever was set reads back, also an
// empty range; only the drawing widens a range the plot cannot show.
class TChartAxis {
public:
    TChartAxis(TChart* chart, TAxisPlace place, QCPAxis* axis);
    ~TChartAxis();

    TAxisPlace Place() const { return FPlace; }
    bool Horizontal() const { return FPlace == TAxisPlace::Bottom || FPlace == TAxisPlace::Top; }

    double Minimum() const { return Min; }
    double Maximum() const { return Max; }
    // Sets both ends; throws rtl::Exception when min > max. Switches the
    // automatic range off.
    void SetMinMax(double min, double max);
    // Automatic: the range follows the data of the chart's active series.
    // The two ends can also follow the data one at a time.
    bool Automatic() const { return AutoMin && AutoMax; }
    void SetAutomatic(bool automatic);
    bool AutomaticMinimum() const { return AutoMin; }
    void SetAutomaticMinimum(bool automatic);
    bool AutomaticMaximum() const { return AutoMax; }
    void SetAutomaticMaximum(bool automatic);
    // With an automatic maximum, the drawing reaches this fraction of the
    // range above the largest value and on to a round value; Maximum()
    // still reads the data's.
    double Headroom() const { return FHeadroom; }
    void SetHeadroom(double fraction);
    // Moves the range by delta without changing its width. With checkLimits
    // the range stays inside the data range.
    void Scroll(double delta, bool checkLimits);

    bool Logarithmic() const { return FLogarithmic; }
    void SetLogarithmic(bool logarithmic);
    // Desired distance of labels; 0 lets the axis choose.
    double Increment() const { return FIncrement; }
    void SetIncrement(double increment);
    // The increment the axis chooses by itself for its current range.
    double CalcIncrement() const;
    // Minimum gap between labels in percent; kept for the settings store.
    int LabelsSeparation() const { return FLabelsSeparation; }
    void SetLabelsSeparation(int percent);
    // Float pattern of the labels ("#0.###", "0.0###e+00;-0.0###e+00;0").
    QString LabelFormat() const { return Format; }
    void SetLabelFormat(const QString& pattern);
    // With `decimals`, the pattern shows at least that many digits after
    // the point (the labels of a step of 0.0025 need four).
    QString FormatLabel(double value, int decimals = 0) const;
    // Width in pixels the label of a value needs.
    int LabelWidth(double value) const;
    // The tick labels as drawn, with their places in the chart widget.
    std::vector<TTickLabel> TickLabels() const;
    // Width reserved for the labels; 0 lets the chart choose.
    int LabelsSize() const { return FLabelsSize; }
    void SetLabelsSize(int pixels);
    // Room in pixels kept free between the axis line and its labels, where
    // the markers of the chart tools sit; 0 unless a tool asks for it.
    int LabelsGap() const { return FLabelsGap; }
    void SetLabelsGap(int pixels);

    QString Title() const { return FTitle; }
    void SetTitle(const QString& title);
    // The title as the chart draws it: whole, its first part or none on a
    // chart too low for it; on a chart that keeps readable, the left title
    // written across above the axis counts too.
    QString ShownTitle() const;
    bool Visible() const { return FVisible; }
    void SetVisible(bool visible);
    QColor GridColor() const { return FGridColor; }
    void SetGridColor(const QColor& color);
    bool GridVisible() const { return FGridVisible; }
    void SetGridVisible(bool visible);
    QFont LabelFont() const;
    void SetLabelFont(const QFont& font);
    QColor LabelFontColor() const { return LabelColor; }
    void SetLabelFontColor(const QColor& color);
    QColor TitleColor() const { return FTitleColor; }
    void SetTitleColor(const QColor& color);

    // Value <-> pixel in the chart widget's coordinates.
    int CalcPosValue(double value) const;
    double CalcPosPoint(int pixel) const;

private:
    friend class TChart;
    void ApplyToPlot();
    void ApplyLook();

    TChart* Chart;
    TAxisPlace FPlace;
    QCPAxis* Axis;
    double Min = 0, Max = 0;
    bool AutoMin = true, AutoMax = true;
    bool FLogarithmic = false;
    double FHeadroom = 0;
    double FIncrement = 0;
    int FLabelsSeparation = 10;
    QString Format = QStringLiteral("#,##0.###");
    int FLabelsSize = 0;
    int FLabelsGap = 0;
    QString FTitle;
    bool FVisible = true;
    QColor FGridColor = QColor(0xC0, 0xC0, 0xC0);
    bool FGridVisible = true;
    QColor LabelColor = Qt::black;
    QColor FTitleColor = Qt::black;
};

}  // namespace gui
