#pragma once
#include <QApplication>
#include <string>
#include <string_view>

#include "formula/fpenv.hpp"

// The title of the program: the executable's name without its folder and without everything
// from its first "." on, the first character kept and the rest in lower case.
std::string ApplicationTitle(std::string_view executablePath);

// The text of the floating-point error box: the message, with a full stop after it when its
// last character sorts after ".".
std::string FpErrorText(std::string_view message);

// Runs `action`; a floating-point fault that ends it comes back as the text of its box, with the
// flags cleared for the next computation. Empty when the action ran to its end.
template <typename F>
std::string CatchFpFault(F&& action) {
    try {
        action();
    } catch (const FloatingPointError& fault) {
        FpClear();
        return FpErrorText(fault.what());
    }
    return {};
}

// Catches the floating-point faults that end a handler and shows them in the error box;
// the program then goes on.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Runs a handler from outside the event loop, with the error box for a fault as the loop would show it.
    template <typename F>
    void RunHandler(F&& action) {
        if (const std::string text = CatchFpFault(action); !text.empty()) ShowFpError(text);
    }
    void ShowFpError(const std::string& text) const;

    std::string Title;
};
