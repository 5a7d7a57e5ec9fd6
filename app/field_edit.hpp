#pragma once
// A field of the windows that marks what Start would read other than it looks: a red frame for
// a text that is rejected, a yellow one for a formula that reads a letter without a value. The
// panel's fields and the further objects' form share it, so that both mark alike.

#include <QLineEdit>
#include <QString>
#include <string>
#include <vector>

class TFieldEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The field's tooltip and frame: red for `problem`, else yellow for `warning`.
void MarkField(QLineEdit* edit, const QString& tip, bool problem, bool warning);

// A formula's tooltip: its whole text, and for a text that FormulaProblem rejects, the message
// with its meaning and what to type where spaces alone cause it; else the `notes` of the letters
// that read no value, which make it a warning.
QString FormulaTip(const std::string& text, const std::vector<std::string>& notes, bool& problem, bool& warning);

// What Start reads from a numeric field whose text is not a number as a whole; empty when it is one.
std::string NumberHint(const std::string& text);
