#pragma once
// The reference of the formula language and the view's controls, in a window of its own beside the panel.

#include <QString>
#include <QTextBrowser>

// The reference as HTML: the elements, the precedence, the rules a newcomer trips on, the messages,
// and every control of the view window.
QString FormulaHelpHtml();

// Escape closes it, as it closes a box.
class THelpWindow : public QTextBrowser {
public:
    THelpWindow();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
