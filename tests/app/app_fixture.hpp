#pragma once
#include <gtest/gtest.h>

#include <QImage>
#include <string>
#include <utility>
#include <vector>

#include "app/bitmap_image.hpp"
#include "app/control_panel.hpp"
#include "app/dialogs.hpp"
#include "app/view_window.hpp"
#include "image_probe.hpp"

// Records the boxes instead of showing them.
class TRecordedDialogs : public TDialogs {
public:
    void PlotError(const std::string& text) override { PlotErrors.push_back(text); }
    void FpError(const std::string& title, const std::string& text) override { FpErrors.emplace_back(title, text); }

    std::vector<std::string> PlotErrors;
    std::vector<std::pair<std::string, std::string>> FpErrors;
};

// A freshly started program: the panel, the view it owns, and recorded boxes.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetDialogs(&Boxes);
        Panel = new TControl_Panel();
        Panel->show();
    }
    void TearDown() override {
        delete Panel;
        SetDialogs(nullptr);
    }

    TDraw3D& View() const { return Panel->View(); }
    const TBitmap& Bitmap() const { return Panel->View().Bitmap(); }
    const TWindowMapping& Mapping() const { return Panel->View().State.View.Mapping; }

    // Clicks a button the way a user's click arrives: as an event through the application,
    // so that faults reach the application's handler.
    static void ClickLater(QPushButton* button);

    // Ends the process with status 4 and a line on standard error unless it has ended within the
    // time: an event loop that never returns fails its test instead of hanging the run.
    static void StartWatchdog(int milliseconds = 30000);

    TRecordedDialogs Boxes;
    TControl_Panel* Panel = nullptr;
};
