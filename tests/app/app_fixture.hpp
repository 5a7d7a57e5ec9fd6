#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/control_panel.hpp"
#include "app/dialogs.hpp"
#include "view/draw3d.hpp"

// Records the boxes instead of showing them.
class TRecordedDialogs : public TDialogs {
public:
    void PlotError(const std::string& text) override { PlotErrors.push_back(text); }
    void FpError(const std::string& title, const std::string& text) override { FpErrors.emplace_back(title, text); }

    std::vector<std::string> PlotErrors;
    std::vector<std::pair<std::string, std::string>> FpErrors;
};

// A freshly started program: the panel, the view it creates, and recorded boxes.
class AppTest : public ::testing::Test {
public:
    static int NonWhitePixels(const QImage& image);

protected:
    void SetUp() override {
        SetDialogs(&Boxes);
        Panel = new TControl_Panel();
        Panel->show();
    }
    void TearDown() override {
        delete Panel;
        delete Draw3D;
        Control_Panel = nullptr;
        Draw3D = nullptr;
        SetDialogs(nullptr);
    }

    // Clicks a button the way a user's click arrives: as an event through the application,
    // so that faults reach the application's handler.
    static void ClickLater(QPushButton* button);

    TRecordedDialogs Boxes;
    TControl_Panel* Panel = nullptr;
};
