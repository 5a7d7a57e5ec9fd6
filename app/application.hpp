#pragma once
#include <QApplication>
#include <string>
#include <string_view>

// The title of the program: the executable's name without its folder and without everything
// from its first "." on, the first character kept and the rest in lower case.
std::string ApplicationTitle(std::string_view executablePath);

// The text of the floating-point error box: the message, with a full stop after it when its
// last character sorts after ".".
std::string FpErrorText(std::string_view message);

// Catches the floating-point faults that end a handler and shows them in the error box;
// the program then goes on.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    std::string Title;
};
