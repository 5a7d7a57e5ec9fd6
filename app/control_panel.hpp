#pragma once
// The control panel: the fields of a plot and the buttons Start and Exit.

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <array>
#include <memory>
#include <utility>
#include <optional>
#include <utility>
#include <vector>

#include "app/view_window.hpp"
#include "plot/driver.hpp"
#include "plot/examples.hpp"

class THelpWindow;

class TControl_Panel : public QWidget, public TFieldOwner {
public:
    // Nested plots from presses of Start during a plot go this deep; a press beyond is ignored.
    static constexpr int MaxPlotDepth = 8;

    // Creates the view window (SetDraw3D) before the panel itself is complete.
    explicit TControl_Panel(const TPanelTexts& texts = {});
    ~TControl_Panel() override;

    void PlotFromFields() override;  // Start: one plot from the fields, saved as the remembered fields
    void Exit();            // saves the fields, hides the view and ends the program at once
    void SetY2() override;           // the upper edge from the view's proportions

    TPanelTexts Texts() const override;
    void SetFieldText(TTextField field, const std::string& text) override;
    void SetTexts(const TPanelTexts& texts);
    // Each field of the texts with its edit.
    std::array<std::pair<TTextField, QLineEdit*>, 14> Edits() const;
    void ShowExample(const TExample& example);  // fills all fourteen fields and plots
    void ResetFields();                         // the initial texts
    void ShowHelp();
    void ShowAbout();

    // How many plots are under way: more than one while a Start from the message pump runs.
    int PlotDepth() const override { return plotDepth_; }
    TDraw3D& View() const { return *view_; }
    // What a plot from the panel does between curves and on an error: repaint and pump; the box,
    // then the focus on the formula the message came from, found in `texts`, the plot's own
    // fields (without them, the fields as they stand when the hooks are made).
    TPlotHooks WindowHooks() const;
    TPlotHooks WindowHooks(const TPanelTexts& texts) const;
    QMenu* Menu() const { return menu_; }
    THelpWindow* HelpWindow() const { return help_.get(); }

    QPushButton *Start_Button, *Exit_Button;
    QLabel *StaticText14, *StaticText15, *StaticText16;
    QLineEdit *EditX1, *EditX2, *EditY1, *EditY2;
    QLabel* StaticText1;
    QLineEdit *EditR1, *EditR2, *EditS1, *EditS2;
    QLabel *StaticText2, *StaticText3, *StaticText4;
    QLineEdit *EditRovX, *EditRovY, *EditRovZ;
    QLabel *StaticText5, *StaticText6, *StaticText10;
    QLineEdit *EditAlfa, *EditBeta;
    QLabel *StaticText7, *StaticText8, *StaticText9;
    QLineEdit* EditD;
    QToolButton *Menu_Button, *Examples_Button;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void SetDraw3D();
    void BuildMenus();
    void FitLabels();
    void ShowFieldHint(QLineEdit* edit);
    void ShowPlotError(const TPanelTexts& texts, const std::string& text) const;
    QLineEdit* FormulaEdit(int formula) const;

    // A window of its own, not a child: closing it ends the program, the panel only hides.
    std::unique_ptr<TDraw3D> view_;
    std::unique_ptr<THelpWindow> help_;
    QMenu* menu_ = nullptr;
    // The controls right of the formula fields, at their places for the initial width.
    std::vector<std::pair<QWidget*, QRect>> rightColumn_;
    int plotDepth_ = 0;
    std::optional<TPanelTexts> remembered_;  // as last written to the settings
    void Remember(const TPanelTexts& texts);
};
