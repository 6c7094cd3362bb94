#pragma once
// A dependence-like chart with curves of every kind the windows use: a line
// with points, an empty line, an area and a point curve; the left title sits
// on the right axis, as the dialog allows.

#include "gui/Chart.h"

#include <memory>

struct TChartFixture {
    TChartFixture()
    {
        chart = std::make_unique<gui::TChart>();
        chart->SetName("FluorLifeTimeDependenceChart");
        chart->resize(480, 320);
        lifetime = chart->AddSeries(gui::TSeriesKind::Line);
        lifetime->SetTitle("Lifetime");
        lifetime->SetColor(QColor(0xC0, 0x20, 0x20));
        lifetime->SetWidth(2);
        lifetime->AddXY(1, 12.5);
        lifetime->AddXY(2, 3);
        lifetime->AddXY(250, 7);
        empty = chart->AddSeries(gui::TSeriesKind::Line);
        empty->SetTitle("Not analysed");
        empty->SetColor(Qt::darkCyan);
        empty->SetWidth(3);
        amplitude = chart->AddSeries(gui::TSeriesKind::Area);
        amplitude->SetTitle("Amplitude");
        amplitude->SetColor(QColor(0x20, 0x40, 0xC0));
        amplitude->AddXY(1, 0.5);
        amplitude->AddXY(2, 0.7);
        residual = chart->AddSeries(gui::TSeriesKind::Point);
        residual->SetTitle("Residual");
        residual->SetColor(Qt::magenta);
        residual->AddXY(1.5, 1);
        chart->BottomAxis()->SetTitle("Window position, s");
        chart->RightAxis()->SetTitle("Lifetime, ns");
        chart->Repaint();
    }

    std::unique_ptr<gui::TChart> chart;
    gui::TChartSeries* lifetime;
    gui::TChartSeries* empty;
    gui::TChartSeries* amplitude;
    gui::TChartSeries* residual;
};
