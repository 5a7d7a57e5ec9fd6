/*
 * Builds the help text as one HTML string and shows it in a text browser window. The prose is
 * fixed HTML, while the rows for messages and view controls are generated from MessageTable and
 * ViewControls, so those two tables follow the program's own data. Table text goes through Html or
 * CodeHtml, which escape it before it is put between tags. The window fills itself once in its
 * constructor; after that it handles Escape itself, in two steps, and leaves the other keys to
 * QTextBrowser.
 */
#include "app/help_window.hpp"

#include <QKeyEvent>
#include <algorithm>

#include "app/view_controls.hpp"
#include "formula/messages.hpp"

namespace {

// The size is passed along because a string_view need not end in a null character. Escaping turns
// characters such as < and & into entities, so that a formula or message shows as written instead
// of being read as a tag.
QString Html(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toHtmlEscaped();
}

// Text between backquotes as code, the rest as it is.
QString CodeHtml(std::string_view text) {
    // The text is cut at its backquotes, and each one switches between opening and closing the
    // code element. For "a `b` c" the ticks are at 2 and 4: "a " is added plain, "b" as code, and
    // " c" as the rest. Backquotes have to come in pairs, since an odd one leaves the element
    // open.
    QString html;
    bool code = false;
    // The condition is <= so that an empty text, or one ending in a backquote, gets a last pass
    // with an empty piece and leaves through the break. The min turns npos into the text's size,
    // which marks the end.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t tick = std::min(text.find('`', start), text.size());
        html += Html(text.substr(start, tick - start));
        if (tick == text.size()) break;
        html += code ? QStringLiteral("</code>") : QStringLiteral("<code>");
        code = !code;
        start = tick + 1;
    }
    return html;
}

}  // namespace

QString FormulaHelpHtml() {
    // This literal is HTML already and is not escaped. It ends inside the opened messages table:
    // the loop below adds the rows and the next literal closes the table, so the three parts have
    // to stay in this order. The rules in the prose are written by hand and need changing together
    // with the formula language.
    QString html = QStringLiteral(
        "<h2>The formula language</h2>"
        "<p>Type x(r,s), y(r,s) and z(r,s) into the three formula fields, the limits of r and s, the "
        "drawing window and the camera, and press <b>Start</b> (or Enter in any field). Each parameter runs "
        "from its lower limit in 50 steps of a fiftieth of its range.</p>"
        "<h3>Elements</h3><table border='1' cellpadding='3' cellspacing='0'>"
        "<tr><td>numbers</td><td><code>2</code>, <code>0.5</code>, <code>2,5</code> (a decimal comma is "
        "allowed in formulas); no sign and no exponent part: <code>1E5</code> is rejected</td></tr>"
        "<tr><td>parameters</td><td><code>r</code>, <code>s</code></td></tr>"
        "<tr><td>other variables</td><td><code>x y z k t n</code>: always 0</td></tr>"
        "<tr><td>constant</td><td><code>pi</code></td></tr>"
        "<tr><td>operators</td><td><code>+ - * / ^</code>, and a unary <code>-</code> or <code>+</code> at "
        "the start or right after <code>(</code></td></tr>"
        "<tr><td>functions</td><td><code>sin cos tan arctan arcsin arccos exp ln sqr</code> (square) "
        "<code>sqrt abs fa</code> (factorial), the argument always in parentheses</td></tr></table>"
        "<h3>Precedence</h3><p>From low to high: <code>+</code>, <code>-</code> and unary minus; "
        "<code>*</code> and <code>/</code>; <code>^</code>; functions. Every operator is left-associative, "
        "<code>^</code> included: <code>2^3^2</code> = (2^3)^2 = 64.</p>"
        "<h3>Rules a newcomer trips on</h3><ul>"
        "<li>No implicit multiplication: write <code>2*pi</code>, not <code>2pi</code>; <code>2(3)</code> is "
        "an error.</li>"
        "<li>No spaces; upper and lower case are the same.</li>"
        "<li>Unary minus binds like <code>+</code> and <code>-</code>: <code>-r^2</code> = -(r^2).</li>"
        "<li>A minus after an operator needs parentheses: <code>r*(-1)</code>, not <code>r*-1</code>.</li>"
        "<li><code>a^b</code> with an integral b works for every base; a non-integral b needs a base above "
        "10^-15.</li>"
        "<li>Decimal comma in formulas only: the numeric fields take a decimal point, and <code>1,5</code> "
        "there reads as 1. A numeric field whose text is not a number as a whole is framed red; its tooltip "
        "says which value Start will use.</li>"
        "<li>Only r and s have values: <code>x</code>, <code>y</code>, <code>z</code>, <code>k</code>, "
        "<code>t</code> and <code>n</code> read 0, so <code>x^2-y^2</code> is a flat plane. A formula that reads "
        "one of them is framed yellow, its tooltip naming the letter. The parameters <code>k</code>, "
        "<code>t</code> and <code>n</code> read the values that a scene (or <code>--set</code> on the command "
        "line) gives them, and are not framed then.</li></ul>"
        "<h3>Messages</h3><table border='1' cellpadding='3' cellspacing='0'>");
    // None stands for no message and gets no row. Both texts go into one call of arg, which
    // replaces the two places in a single pass, so a percent sign with a digit in the first text
    // is not taken for a place to fill.
    for (const TMessageRow& row : MessageTable)
        if (row.Id != TMessage::None)
            html += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>").arg(Html(MessageText(row.Id)), Html(row.Meaning));
    html += QStringLiteral(
        "</table><p>A formula message ends the plot in a box titled \"Error\"; the curves drawn before stay, "
        "and the focus goes to the formula it came from. A floating-point message appears in a box titled "
        "with the program's name; the program goes on.</p>"
        "<p>With <b>Leave out undefined points</b> (the panel's menu) a sample where a formula gives a message is "
        "left out with the segments at it, the rest is drawn, and the view's status line says how many were left "
        "out and where the first was.</p>"
        "<h3>The panel's keys</h3><p>Enter: Start. Ctrl+Q: Exit. F1: this help. The Examples menu fills all fields "
        "with a surface and plots it.</p>"
        "<h3>In the view window</h3><table border='1' cellpadding='3' cellspacing='0'>");
    // The rows of the table opened at the end of the literal above. Both columns may name keys or
    // fields in backquotes, hence CodeHtml instead of Html.
    for (const TViewControl& c : ViewControls)
        html += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>").arg(CodeHtml(c.Input), CodeHtml(c.Does));
    html += QStringLiteral(
        "</table><p>Every change is written into the panel's fields, and the picture is then what Start draws for "
        "the fields as they read. A turn that would land on a horizontal angle of 0 (or any multiple of 360) "
        "writes 360, the same camera without the division by zero; one that would land on a vertical angle of "
        "exactly 0 goes on past it.</p>");
    return html;
}

// Without a parent this is a window of its own, and its lifetime is up to the code that creates
// it.
THelpWindow::THelpWindow() : QTextBrowser(nullptr) {
    setWindowTitle(QStringLiteral("Veskorad help: the formula language and the view"));
    setHtml(FormulaHelpHtml());
    resize(620, 560);
}

// Escape closes this window, though the other windows' Stop has the same key.
bool THelpWindow::event(QEvent* event) {
    // Qt sends ShortcutOverride before it tries a key as a shortcut. Accepting it here makes
    // Escape arrive as an ordinary key press, which keyPressEvent then turns into close; without
    // this step a shortcut on Escape could take the key first.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            event->accept();
            return true;
        }
    }
    return QTextBrowser::event(event);
}

// The test for no modifiers matches the one in event, so Escape with Shift or Ctrl is left to the
// browser in both places, as are the keys that scroll.
void THelpWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) close();
    else QTextBrowser::keyPressEvent(event);
}
