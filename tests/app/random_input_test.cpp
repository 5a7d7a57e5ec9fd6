// A bounded run of random input to the real windows: clicks, keys, typed and pasted texts,
// menus, boxes and presses of Start at random intervals, ending with Exit. It runs when
// VESKORAD_RANDOM_SECONDS is set (the test command runs it in the sanitizer build under a
// virtual X server) and prints its seed; VESKORAD_RANDOM_SEED repeats a run's choices.

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "app/control_panel.hpp"
#include "app/field_memory.hpp"
#include "app/help_window.hpp"
#include "app_fixture.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Reads the steady clock, which a change of the system time does not move, so the values kept in
// end_ and heartbeat_ stay comparable through the whole run and from either thread.
std::int64_t Now() { return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count(); }

// Works from one timer on the main thread: each Tick rearms it, then deals with an open popup, an
// open box, the end of the run or a new random action, in that order. A second thread only
// watches, through the atomic members, that ticks keep coming.
class TRandomInput : public QObject {
public:
    TRandomInput(TControl_Panel& panel, unsigned seed, int seconds)
        : panel_(panel), rng_(seed), end_(Now() + 1000LL * seconds) {
        // Must be set before the thread below starts, which measures the silence from this value.
        heartbeat_ = Now();
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
        // The first tick waits for the event loop, so nothing acts on the panel before the test
        // calls exec().
        timer_.start(0);
        // A handler that never returns stops the ticks: that is a hang.
        std::thread([this] {
            for (;;) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                // Looked at once a second, so a hang is reported about 60 to 61 s after the last
                // tick began.
                if (Now() - heartbeat_.load() > 60000) {
                    std::fprintf(stderr, "random input: no event handled for 60 s after tick %lld (%s), a hang\n",
                                 ticks_.load(), action_.load());
                    // Ends the process at once, without destructors or exit handlers, which might
                    // wait for the stuck main thread. Status 5 tells a hang from the 6 of Finish.
                    std::_Exit(5);
                }
            }
        }).detach();
    }

private:
    // Gives 0 to n - 1, so Pick(4) is 0, 1, 2 or 3; n must be at least 1. Every draw advances
    // rng_, so adding or removing a call changes all later choices of a given seed.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool Chance(double p) { return std::bernoulli_distribution(p)(rng_); }

    // The next tick is due before this one acts: an action may open a menu or a box whose own
    // event loop runs until a later tick closes it.
    void Tick() {
        // Ticks also run inside the event loop of a menu or box, so one that stays open does not
        // count as a hang.
        heartbeat_ = Now();
        ++ticks_;
        // Three times in ten the next tick comes as soon as the loop is free, otherwise after 0 to
        // 24 ms.
        timer_.start(Chance(0.3) ? 0 : Pick(25));
        deepest_ = std::max(deepest_, panel_.PlotDepth());
        // The end time is tested last, so Exit is pressed only when no popup or modal box is open;
        // past end_ the ticks go on closing these first.
        if (QWidget* popup = QApplication::activePopupWidget()) {
            action_ = "a menu entry";
            UsePopup(popup);
        } else if (QWidget* modal = QApplication::activeModalWidget()) {
            action_ = "closing a box";
            // Counts the keys sent to boxes: one that stays open after a key is met again by the
            // next tick and counted again.
            ++boxesClosed_;
            const Qt::Key keys[] = {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Space, Qt::Key_Enter};
            QTest::keyClick(modal, keys[Pick(4)]);
        } else if (Now() >= end_) {
            Finish();
        } else {
            Act();
        }
    }

    // A menu is open: leave it, or take one of its entries other than Exit.
    void UsePopup(QWidget* popup) {
        // Null for a popup that is not a menu; the list then stays empty and the popup is merely
        // closed.
        auto* menu = qobject_cast<QMenu*>(popup);
        std::vector<QAction*> actions;
        // Exit is left out because it would end the run before its time; "xit" matches either case
        // of the first letter.
        if (menu)
            for (QAction* a : menu->actions())
                if (!a->isSeparator() && a->isEnabled() && !a->text().contains(QStringLiteral("xit"))) actions.push_back(a);
        // Closed before the entry is triggered: if the entry opens a box, later ticks must find
        // that box and not this popup, which they look for first.
        popup->close();
        // The empty list has to be ruled out before Pick, which cannot take a count of 0.
        if (actions.empty() || Chance(0.3)) return;
        QAction* chosen = actions[static_cast<std::size_t>(Pick(static_cast<int>(actions.size())))];
        if (chosen->menu()) chosen = chosen->menu()->actions()[Pick(static_cast<int>(chosen->menu()->actions().size()))];
        // Counted before the trigger, which may not return until later ticks have closed what it
        // opened.
        ++menuChoices_;
        chosen->trigger();
    }

    // Direct children only, so a line edit inside a compound widget is not taken. The field may be
    // a disabled one.
    QLineEdit* AnyField() {
        const QList<QLineEdit*> edits = panel_.findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly);
        return edits[Pick(static_cast<int>(edits.size()))];
    }

    // Four times in ten an odd text: empty, malformed, or at the limits, such as 1e400, which no
    // double can hold. Otherwise a number between -50 and 50 with six decimals.
    std::string Number() {
        static const char* odd[] = {"", "0", "-0", "30 s", "abc", "1,5", "1e400", "1e308", "9999999999999999999999",
                                    "0.000000001", "-1e-300", "1.", ".5", "1..2", "90", "180", "270", "-45"};
        if (Chance(0.4)) return odd[Pick(std::size(odd))];
        return std::to_string(std::uniform_real_distribution<double>(-50, 50)(rng_));
    }

    // Builds terms joined by operators, calling itself for the inside of brackets. Two terms, a
    // function around x and then an atom, give for example "sin(x)*2".
    std::string Formula(int depth = 0) {
        static const char* atoms[] = {"r", "s", "pi", "x", "k", "2", "0,5", "3.25", "0", "1E5", "10"};
        // The picks below use the literal counts 12 for functions and 5 for operators; an entry
        // added here is not drawn until its count is raised.
        static const char* functions[] = {"sin", "cos", "tan", "arctan", "arcsin", "arccos", "exp", "ln", "sqr",
                                          "sqrt", "abs", "fa"};
        static const char* operators[] = {"+", "-", "*", "/", "^"};
        std::string text;
        // Depths 0 to 2 have one to three terms, depth 3 a single atom, which ends the recursion:
        // at most 3 * 3 * 3 = 27 atoms.
        const int terms = 1 + (depth < 3 ? Pick(3) : 0);
        for (int i = 0; i < terms; ++i) {
            if (i > 0) text += operators[Pick(5)];
            const int kind = depth < 3 ? Pick(4) : 0;
            if (kind == 0) text += atoms[Pick(std::size(atoms))];
            else if (kind == 1) text += std::string(functions[Pick(12)]) + "(" + Formula(depth + 1) + ")";
            else if (kind == 2) text += "(" + Formula(depth + 1) + ")";
            else text += "(-" + Formula(depth + 1) + ")";
        }
        // One time in ten a stray character goes in anywhere from the front to past the end: ")"
        // at 1 turns "r*2" into "r)*2". Inner formulas get the same chance, so long ones are
        // broken more often.
        if (Chance(0.1)) text.insert(static_cast<std::size_t>(Pick(static_cast<int>(text.size()) + 1)), 1, " )(*-2"[Pick(6)]);
        return text;
    }

    // The length counts bytes, and a piece goes in whole, so the UTF-8 stays valid but may
    // overshoot: length 1 can give the three bytes of "∞".
    std::string Garbage(int length) {
        static const char* pieces[] = {"é", "ř", "∞", "\t", "\\", "%", "$", "#", "(", ")", "^^", ",", "."};
        std::string text;
        while (static_cast<int>(text.size()) < length) {
            if (Chance(0.1)) text += pieces[Pick(std::size(pieces))];
            else text += static_cast<char>(32 + Pick(95));
        }
        return text;
    }

    void TypeInto(QLineEdit* edit) {
        if (!edit->isEnabled()) return;
        const bool formula = std::any_of(FormulaFields.begin(), FormulaFields.end(),
                                         [&](TTextField field) { return edit == panel_.Edit(field); });
        // Six in ten texts suit the field, three are garbage of about 1 to 30 bytes, and one is
        // garbage of 1000 bytes or more.
        const int kind = Pick(10);
        std::string text = kind < 6 ? (formula ? Formula() : Number()) : kind < 9 ? Garbage(1 + Pick(30)) : Garbage(1000 + Pick(20000));
        // Focus by mouse does not select the text, as focus by Tab would, so without the Ctrl+A
        // below the new text joins the old.
        edit->setFocus(Qt::MouseFocusReason);
        if (Chance(0.7)) QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        // Long texts are always pasted, since typing them would take two events for each character
        // within one tick.
        if (text.size() > 60 || Chance(0.2)) {
            QApplication::clipboard()->setText(QString::fromStdString(text));
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
            ++pastes_;
        } else {
            // Key events that carry their character, as a keyboard layout delivers any letter.
            for (const QChar c : QString::fromStdString(text)) {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
                QApplication::sendEvent(edit, &press);
                QApplication::sendEvent(edit, &release);
            }
            ++typed_;
        }
    }

    void PressKey() {
        QWidget* target = QApplication::focusWidget();
        // A key such as Space on the Exit button would press it and end the run early.
        if (!target || target == panel_.ExitButton() || !target->isVisible()) target = AnyField();
        static const Qt::Key keys[] = {Qt::Key_Tab,  Qt::Key_Backtab, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Left,
                                       Qt::Key_Right, Qt::Key_Home,   Qt::Key_End,       Qt::Key_F1,     Qt::Key_Escape,
                                       Qt::Key_Space, Qt::Key_Z,      Qt::Key_A,         Qt::Key_1,      Qt::Key_Up,
                                       Qt::Key_Down,  Qt::Key_Menu,   Qt::Key_Return};
        const Qt::Key key = keys[Pick(std::size(keys))];
        // No modifier is listed twice, so two keys in five come plain.
        static const Qt::KeyboardModifiers modifiers[] = {Qt::NoModifier, Qt::NoModifier, Qt::ShiftModifier,
                                                          Qt::ControlModifier, Qt::AltModifier};
        QTest::keyClick(target, key, modifiers[Pick(std::size(modifiers))]);
        ++keys_;
    }

    // A click anywhere on the panel but on Exit.
    void ClickPanel() {
        // The lower bound of 1 keeps the count valid for Pick even if the panel has no width or
        // height.
        const QPoint at(Pick(std::max(1, panel_.width())), Pick(std::max(1, panel_.height())));
        QWidget* target = panel_.childAt(at);
        if (target == panel_.ExitButton()) return;
        if (!target) target = &panel_;
        if (Chance(0.1) && target == &panel_) {
            QContextMenuEvent menu(QContextMenuEvent::Mouse, at, panel_.mapToGlobal(at));
            QApplication::sendEvent(&panel_, &menu);
            return;
        }
        // The point is in the panel's coordinates and the click needs the target's: (50, 40) on a
        // child placed at (30, 30) becomes (20, 10).
        QTest::mouseClick(target, Chance(0.9) ? Qt::LeftButton : Qt::RightButton, Qt::NoModifier, target->mapFrom(&panel_, at));
        ++clicks_;
    }

    void UseView() {
        QWidget* image = panel_.View().Picture();
        // The points span the 600 by 400 that the last branch of Act gives the view, whatever its
        // present size.
        const auto point = [&] { return QPoint(Pick(600), Pick(400)); };
        const QPoint from = point(), to = point();
        const Qt::MouseButton buttons[] = {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton};
        const Qt::MouseButton button = buttons[Pick(3)];
        QTest::mousePress(image, button, Qt::NoModifier, from);
        QTest::mouseMove(image, to);
        QTest::mouseRelease(image, button, Qt::NoModifier, to);
        // 120 is one notch of an ordinary wheel, here up or down with equal chance.
        QWheelEvent wheel(to, image->mapToGlobal(to), {}, {0, Chance(0.5) ? 120 : -120}, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(image, &wheel);
        ++viewInputs_;
    }

    // One roll picks both the name and the action, so the limits in the table and in the branches
    // must change together. A roll of 60 passes 22, 32 and 52, stops at 67, and so is "a key" in
    // both.
    void Act() {
        const int roll = Pick(100);
        static const std::pair<int, const char*> names[] = {
            {22, "Start"}, {32, "Enter"}, {52, "typing"}, {67, "a key"}, {80, "a click on the panel"},
            {85, "input to the view"}, {89, "a menu button"}, {92, "resizing the panel"}, {94, "resizing the view"},
            {96, "the help window"}, {98, "closing the panel"}, {100, "the initial sizes"}};
        for (auto [limit, name] : names)
            if (roll < limit) {
                // Set before the action, so that a hang inside it is reported under its name. The
                // watching thread reads the pointer, which string literals keep valid.
                action_ = name;
                break;
            }
        if (roll < 22) {
            // Counted before the click, as its handler may run an event loop in which a later tick
            // reaches Finish.
            ++starts_;
            QTest::mouseClick(panel_.StartButton(), Qt::LeftButton);
        } else if (roll < 32) {
            QLineEdit* edit = AnyField();
            ++enters_;
            QTest::keyClick(edit, Qt::Key_Return);
        } else if (roll < 52) {
            TypeInto(AnyField());
        } else if (roll < 67) {
            PressKey();
        } else if (roll < 80) {
            ClickPanel();
        } else if (roll < 85) {
            UseView();
        } else if (roll < 89) {
            QTest::mouseClick(Chance(0.5) ? panel_.MenuButton() : panel_.ExamplesButton(), Qt::LeftButton);
        } else if (roll < 92) {
            panel_.resize(150 + Pick(500), 100 + Pick(300));
        } else if (roll < 94) {
            panel_.View().resize(200 + Pick(700), 150 + Pick(600));
        } else if (roll < 96) {
            if (THelpWindow* help = panel_.HelpWindow(); help && help->isVisible()) help->close();
            else panel_.ShowHelp();
        } else if (roll < 98) {
            panel_.close();
            panel_.show();
        } else {
            panel_.View().resize(600, 400);
            panel_.resize(288, 215);
        }
    }

    // The totals are printed and flushed before Exit is clicked, because that click is meant to
    // end the process. The lines after it run only if it returned, and give status 6.
    void Finish() {
        std::printf(
            "random input: done after %lld ticks: %d presses of Start, %d of Enter, %d texts typed, %d pasted, %d "
            "keys, %d clicks, %d view inputs, %d menu choices, %d boxes closed; deepest nesting %d; ending with Exit\n",
            ticks_.load(), starts_, enters_, typed_, pastes_, keys_, clicks_, viewInputs_, menuChoices_, boxesClosed_, deepest_);
        std::fflush(stdout);
        QTest::mouseClick(panel_.ExitButton(), Qt::LeftButton);
        std::printf("random input: Exit did not end the program\n");
        std::fflush(stdout);
        std::_Exit(6);
    }

    TControl_Panel& panel_;
    std::mt19937 rng_;
    const std::int64_t end_;
    // Atomic, like ticks_ and action_, because the main thread writes it while the watching thread
    // reads it; the plain counters below are used on the main thread alone.
    std::atomic<std::int64_t> heartbeat_;
    QTimer timer_;
    std::atomic<long long> ticks_ = 0;
    std::atomic<const char*> action_ = "start";
    int starts_ = 0, enters_ = 0, typed_ = 0, pastes_ = 0, keys_ = 0, clicks_ = 0, viewInputs_ = 0, menuChoices_ = 0,
        boxesClosed_ = 0, deepest_ = 0;
};

TEST(RandomInput, TheWindowsSurviveRandomInputAndEndWithExit) {
    // Gives 0 both when the variable is unset and when it is not a number, so either skips the
    // test.
    const int seconds = qEnvironmentVariableIntValue("VESKORAD_RANDOM_SECONDS");
    if (seconds <= 0) GTEST_SKIP() << "set VESKORAD_RANDOM_SECONDS to run";
    bool seeded = false;
    const unsigned seed = qEnvironmentVariableIsSet("VESKORAD_RANDOM_SEED")
                              ? static_cast<unsigned>(qEnvironmentVariableIntValue("VESKORAD_RANDOM_SEED", &seeded))
                              : 20261215u;
    std::printf("random input: seed %u for %d s on the %s platform (VESKORAD_RANDOM_SEED repeats it)\n", seed, seconds,
                qPrintable(QGuiApplication::platformName()));
    // Flushed now so that the seed is known even if the run crashes.
    std::fflush(stdout);
    // The menus' file dialogs start in the working folder: what they save stays out of the sources.
    char folder[] = "/tmp/veskorad-random-XXXXXX";
    // Replaces the X's in place, which is why folder is a writable array.
    ASSERT_NE(::mkdtemp(folder), nullptr);
    QDir::setCurrent(QString::fromLocal8Bit(folder));
    TControl_Panel panel(FieldsAtStart(TCommandLine{}));
    panel.show();
    TRandomInput input(panel, seed, seconds);
    // Exit is to end the process from inside this call, so any return from it is a failure.
    const int status = QApplication::exec();
    FAIL() << "the event loop ended with status " << status << " before Exit";
}

}  // namespace
