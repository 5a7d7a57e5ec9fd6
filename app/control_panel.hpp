#pragma once
// The control panel: the fourteen fields of a plot and the buttons Start and Exit. It owns the
// fields and the view window; the view offers the operations on the picture, and tells the
// panel by its signals which fields its input changes.

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRect>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/scene_actions.hpp"
#include "app/view_window.hpp"
#include "plot/driver.hpp"
#include "plot/examples.hpp"
#include "plot/parameters.hpp"

class THelpWindow;
class TObjectList;

class TControl_Panel : public QWidget, public TSceneWindows {
public:
    static constexpr int MaxPlotDepth = TDraw3D::MaxPlotDepth;

    // Creates the view window before the panel itself is complete.
    explicit TControl_Panel(const TPanelTexts& texts = {});
    ~TControl_Panel() override;

    void PlotFromFields() override;  // Start: one plot from the fields, saved as the remembered fields
    void Exit();            // saves the fields, hides the view and ends the program at once
    void SetY2();           // the upper edge in the proportions of the view's picture

    TPanelTexts Texts() const override;
    void SetFieldText(TTextField field, const std::string& text);
    void SetTexts(const TPanelTexts& texts) override;
    QLineEdit* Edit(TTextField field) const;
    QPushButton* StartButton() const { return start_; }
    QPushButton* ExitButton() const { return exit_; }
    QToolButton* MenuButton() const { return menuButton_; }
    QToolButton* ExamplesButton() const { return examplesButton_; }

    void ShowExample(const TExample& example);  // fills all fourteen fields and plots
    void ResetFields();                         // the initial texts
    void ShowHelp();
    void ShowAbout();
    // The menu's "Leave out undefined points", remembered.
    void SetSkipUndefined(bool on) override;
    bool SkipUndefined() const override { return view_->SkipUndefined(); }

    // How many plots are under way: more than one while a Start that waited for a curve's end runs.
    int PlotDepth() const { return view_->PlotDepth(); }
    TDraw3D& View() const override { return *view_; }
    QWidget& Window() override { return *this; }
    QMenu* Menu() const { return menu_; }

    // The row of a parameter under the fields: shown while a formula reads it. Its slider sets the
    // value of position i (PositionValue); Play steps it through the range over and
    // over, a step once the picture of the last is drawn, at most PlaySteps a second.
    static constexpr int PlaySteps = TDraw3D::ValuePlotsPerSecond;
    QWidget* ParameterRow(char letter) const;
    QSlider* ParameterSlider(char letter) const;
    QLabel* ParameterValueText(char letter) const;
    QToolButton* PlayButton(char letter) const;
    bool Playing() const { return playing_ >= 0; }
    THelpWindow* HelpWindow() const { return help_.get(); }
    // Under the fields: the Objects list and the selected further object's form.
    TObjectList* Objects() const { return objects_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void CreateView();
    void BuildMenus();
    void FitLabels();
    void ShowFieldHint(QLineEdit* edit, const TPanelField& field);
    // After the box of a formula's message: the focus in that formula's field, the failing part selected.
    void FocusFormulaPart(const TFormulaFault& where, const TPanelTexts& plotted);
    void WriteFields(const TPanelTexts& texts);  // the fields that differ
    bool IsEdgeField(const QObject* widget) const;
    void Remember(const TPanelTexts& texts);
    void CreateParameterRows();
    void ShowParameterRows();    // the rows of the parameters the formulas read, and the panel's height
    void ShowParameterValues();  // the sliders' ranges and positions as the style reads
    void PlaceParameterRows();
    int ParameterRowsTop() const;  // under the Objects list
    void SliderMoved(std::size_t row, int position);
    void Play(std::size_t row, bool on);
    void PlayStep();
    void StopPlaying();

    std::array<QLineEdit*, PanelFields.size()> edits_{};  // by the index of PanelFields
    QPushButton *start_ = nullptr, *exit_ = nullptr;
    QToolButton *menuButton_ = nullptr, *examplesButton_ = nullptr;
    // A window of its own, not a child: closing it ends the program, the panel only hides.
    std::unique_ptr<TDraw3D> view_;
    std::unique_ptr<THelpWindow> help_;
    QMenu* menu_ = nullptr;
    QAction* skipAction_ = nullptr;
    // The controls right of the formula fields, at their places for the initial width.
    std::vector<std::pair<QWidget*, QRect>> rightColumn_;
    std::optional<TPanelTexts> remembered_;  // as last written to the settings
    struct TParameterRow {
        const TParameterName* Name;
        QWidget* Row;
        QSlider* Slider;
        QLabel* Value;
        QToolButton* Play;
    };
    std::vector<TParameterRow> parameterRows_;  // in the order of ParameterNames
    const TParameterRow* RowOf(char letter) const;
    QWidget* parameterBox_ = nullptr;           // holds the rows, under the Objects list
    TObjectList* objects_ = nullptr;
    int playing_ = -1;                          // the row that Play steps
    QTimer playTimer_;
    bool showingValues_ = false;                // the sliders follow the style, not the user
    bool rememberFailedShown_ = false;
};
