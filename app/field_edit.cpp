/*
 * Marks input fields whose text Start would reject or read in an unexpected way, and words the
 * tooltips that explain it. FormulaTip produces a tip with the two flags that MarkField takes;
 * MarkField stores the flags as dynamic properties of the widget, and paintEvent reads them back
 * to choose the frame. NumberHint gives only a text, for numeric fields.
 */
#include "app/field_edit.hpp"

#include <QPainter>
#include <cstdint>

#include "app/formula_fault.hpp"
#include "formula/eval.hpp"
#include "formula/fpenv.hpp"
#include "formula/messages.hpp"
#include "formula/number.hpp"
#include "plot/field_text.hpp"

namespace {

QString ToQ(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

// A style sheet would draw the same frame but resets the field's font when it comes and goes.
void TFieldEdit::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    const bool problem = property("fieldProblem").toBool();
    if (!problem && !property("fieldWarning").toBool()) return;
    QPainter painter(this);
    painter.setPen(QPen(problem ? QColor(0xd0, 0, 0) : QColor(0xe8, 0xb8, 0), 2));
    // The 2 wide pen is centred on its line, so the inset of 1 keeps the whole stroke inside: in a
    // field 100 wide the left side covers 0 to 2 and the right side 98 to 100.
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

void MarkField(QLineEdit* edit, const QString& tip, bool problem, bool warning) {
    edit->setToolTip(tip);
    // The tip is set before this test because it can change while the flags stay the same. A
    // property never set reads as false, so an unmarked new field is not repainted.
    if (edit->property("fieldProblem").toBool() == problem && edit->property("fieldWarning").toBool() == warning) return;
    edit->setProperty("fieldProblem", problem);
    edit->setProperty("fieldWarning", warning);
    edit->update();
}

QString FormulaTip(const std::string& text, const std::vector<std::string>& notes, bool& problem, bool& warning) {
    const TMessage message = FormulaProblem(text);
    problem = message != TMessage::None;
    warning = false;
    QString tip = ToQ(text);
    if (problem) {
        tip += QStringLiteral("\n") + ToQ(MessageText(message)) + QStringLiteral(": ") + ToQ(MessageMeaning(message));
        // The emptiness test also guards hint[0] below.
        if (QString hint = ToQ(SpaceHint(text)); !hint.isEmpty()) {
            hint[0] = hint[0].toUpper();
            tip += QStringLiteral("\n") + hint;
        }
        return tip;
    }
    for (const std::string& note : notes) {
        tip += QStringLiteral("\n") + ToQ(note);
        warning = true;
    }
    return tip;
}

std::string NumberHint(const std::string& text) {
    try {
        std::int32_t errorPos = 0;
        ParseReal(text, errorPos);
        // Reads the number before errorPos is tested, so that a fault in the reading reaches the
        // handler below even for a text that is a number as a whole.
        const std::string value = ShortestFieldText(ReadNumber(text));
        if (errorPos == 0) return {};
        if (text.empty()) return "Start will use " + value + " for the empty field.";
        std::string hint =
            "Start will use " + value + ": the text is not a number as a whole (a decimal point, no spaces).";
        // The command line and scene files read a formula of no variable as its value.
        if (double constant = 0; ConstantFormulaValue(text, constant))
            hint += "\nOn the command line and in a scene file " + text + " reads as " + ShortestFieldText(constant) +
                    ".";
        return hint;
    } catch (const FloatingPointError& fault) {
        FpClear();
        return "Start will stop with \"" + MessageText(fault.Message()) + "\": the number is too large for a double.";
    }
}
