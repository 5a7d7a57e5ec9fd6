#pragma once
#include <QApplication>
#include <string>
#include <string_view>

#include "app/fault_text.hpp"

// Catches the floating-point faults that end a handler and shows them in the error box;
// the program then goes on.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Runs a handler from outside the event loop, with the error box for a fault as the loop would show it.
    template <typename F>
    void RunHandler(F&& action) {
        if (const TMessage fault = CatchFpFault(action); fault != TMessage::None) ShowFpError(fault);
    }
    // The box of a floating-point fault; `detail`, the line under its text, defaults to its meaning.
    void ShowFpError(TMessage fault, const std::string& detail = {}) const;

    std::string Title;
};
