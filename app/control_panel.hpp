#pragma once
// The control panel: the fields of a plot and the buttons Start and Exit.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <memory>

#include "app/view_window.hpp"
#include "plot/driver.hpp"

class TControl_Panel : public QWidget {
public:
    // Creates the view window (SetDraw3D) before the panel itself is complete.
    explicit TControl_Panel(const TPanelTexts& texts = {});
    ~TControl_Panel() override;

    void PlotFromFields();  // Start: one plot from the fields
    void Exit();            // hides the view and ends the program at once
    void SetY2();           // the upper edge from the view's proportions

    TPanelTexts Texts() const;
    // How many plots are under way: more than one while a Start from the message pump runs.
    int PlotDepth() const { return plotDepth_; }
    TDraw3D& View() const { return *view_; }
    // What a plot from the panel does between curves and on an error: repaint and pump, the box.
    TPlotHooks WindowHooks() const;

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetDraw3D();

    // A window of its own, not a child: closing it ends the program, the panel only hides.
    std::unique_ptr<TDraw3D> view_;
    int plotDepth_ = 0;
};
