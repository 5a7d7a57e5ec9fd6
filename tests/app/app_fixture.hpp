#pragma once
#include <gtest/gtest.h>

#include <QImage>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/bitmap_image.hpp"
#include "app/control_panel.hpp"
#include "app/dialogs.hpp"
#include "app/view_window.hpp"
#include "image_probe.hpp"

// Records the boxes instead of showing them; OnBox runs as each one would open.
class TRecordedDialogs : public TDialogs {
public:
    void PlotError(const std::string& text, const std::string& detail) override {
        PlotErrors.push_back(text);
        Details.push_back(detail);
        OnBox();
    }
    void FpError(const std::string& title, const std::string& text, const std::string& detail) override {
        FpErrors.emplace_back(title, text);
        Details.push_back(detail);
        OnBox();
    }
    void Warning(const std::string& title, const std::string& text) override { Warnings.emplace_back(title, text); }
    void About(const std::string& title, const std::string& text) override {
        Abouts.emplace_back(title, text);
        OnBox();
    }
    std::optional<TRgb> ChooseColour(const std::string& title, const TRgb& initial) override {
        ColourChoices.emplace_back(title, initial);
        OnBox();
        return ColourAnswer;
    }

    std::vector<std::string> PlotErrors;
    std::vector<std::pair<std::string, std::string>> FpErrors;
    std::vector<std::pair<std::string, std::string>> Abouts;
    std::vector<std::pair<std::string, std::string>> Warnings;
    std::vector<std::string> Details;  // the English line under each error box, in order
    std::vector<std::pair<std::string, TRgb>> ColourChoices;  // the colour dialog's title and first colour
    std::optional<TRgb> ColourAnswer;                           // what the colour dialog chooses; none: cancelled
    std::function<void()> OnBox = [] {};
};

// A freshly started program on a fresh profile: the panel, the view it owns, and recorded boxes.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearProfile();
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
    const TWindowMapping& Mapping() const { return Panel->View().PlotState().View.Mapping; }

    // Clicks a button the way a user's click arrives: as an event through the application,
    // so that faults reach the application's handler.
    static void ClickLater(QPushButton* button);

    // Ends the process with status 4 and a line on standard error unless it has ended within the
    // time: an event loop that never returns fails its test instead of hanging the run.
    static void StartWatchdog(int milliseconds = 30000);

    // Forgets the remembered fields: the test process has a profile folder of its own.
    static void ClearProfile();

    TRecordedDialogs Boxes;
    TControl_Panel* Panel = nullptr;
};
