#pragma once
// The panel's Objects list: the panel's surface (the fields) as its first row, then the picture's
// further surfaces, curves and graphs, each with a check box for visible and its name, and
// under the list a small form of the selected further object. The list keeps its own copy of
// the objects, as the panel keeps the fields, and hands every change to the view's style.

#include <QWidget>
#include <array>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "plot/scene.hpp"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QSpinBox;
class QToolButton;
class TDraw3D;

class TObjectList : public QWidget {
public:
    TObjectList(TDraw3D& view, QWidget* parent);

    // The height without the form and with it, for the panel's layout.
    static constexpr int ListHeight = 72, FormHeight = 124;
    // Tells the panel that the form came or went.
    std::function<void()> HeightChanged;

    const std::vector<TSceneObject>& Objects() const { return objects_; }
    // The further object selected (0 for the first), -1 for the row of the panel's surface.
    int Selected() const;
    void Select(int object);
    // After a further object's message: that object selected, the focus in its formula, the
    // failing part selected where the formula is rejected, else the whole formula; `plotted` is
    // the object as the plot read it.
    void FocusFormula(int object, int formula, const TSceneObject& plotted);

    void Add(TObjectKind kind);  // after the selected row, selected
    void Remove();               // the selected further object
    void Move(int by);           // the selected further object up (-1) or down (+1)
    void ChooseColour();         // of the selected further object's lines, through the dialogs
    void Rename();               // the selected row's name edited in place

    QListWidget* List() const { return list_; }
    QToolButton* AddButton() const { return add_; }
    QToolButton* RemoveButton() const { return remove_; }
    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }
    QToolButton* ColourButton() const { return colour_; }
    QToolButton* RenameButton() const { return rename_; }
    QWidget* Form() const { return form_; }
    QLineEdit* FormulaEdit(int formula) const { return formulas_[static_cast<std::size_t>(formula)]; }  // x, y, z
    QLineEdit* LimitEdit(int limit) const { return limits_[static_cast<std::size_t>(limit)]; }  // r1, r2, s1, s2
    QSpinBox* StepsBox(int parameter) const { return steps_[static_cast<std::size_t>(parameter)]; }  // r, s
    QCheckBox* ShadeBox() const { return shade_; }
    QCheckBox* LinesBox() const { return lines_; }
    QComboBox* ColormapBox() const { return colormap_; }
    QDoubleSpinBox* LineWidthBox() const { return lineWidth_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Apply();         // the objects into the view's style
    void StyleShown();    // the view's style changed: taken where it is not this list's own change
    void ShowObjects();   // the rows as the objects read, the selection kept where it can be
    void ShowButtons();   // which buttons apply to the selected row
    void ShowForm();      // the selected object's texts and options, the controls its kind reads
    void ShowHints();     // the form's frames and tooltips
    void FormEdited();    // the form into the selected object
    void ItemChanged(QListWidgetItem* item);
    TRgb ColourOf(std::size_t object) const;

    TDraw3D& view_;
    std::vector<TSceneObject> objects_;
    // Lists handed to the view that it has not shown yet: a plot under way takes them at its
    // next curve's end, and until then the view's style is older than this list.
    std::deque<std::vector<TSceneObject>> handedOver_;
    bool showing_ = false;  // the controls follow the objects, not the user
    QListWidget* list_ = nullptr;
    QMenu* addMenu_ = nullptr;
    QToolButton *add_ = nullptr, *remove_ = nullptr, *up_ = nullptr, *down_ = nullptr, *colour_ = nullptr,
                *rename_ = nullptr;
    QWidget* form_ = nullptr;
    std::array<QLabel*, 3> formulaLabels_{};
    std::array<QLineEdit*, 3> formulas_{};
    std::array<QLabel*, 2> limitLabels_{};
    std::array<QLineEdit*, 4> limits_{};
    std::array<QSpinBox*, 2> steps_{};
    QCheckBox *shade_ = nullptr, *lines_ = nullptr;
    QComboBox* colormap_ = nullptr;
    QDoubleSpinBox* lineWidth_ = nullptr;
};
