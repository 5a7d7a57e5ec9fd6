#include "app/application.hpp"

#include "app/dialogs.hpp"

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv), Title(ApplicationTitle(argc > 0 ? argv[0] : "veskorad")) {
    setQuitOnLastWindowClosed(false);
}

void TApplication::ShowFpError(const std::string& text) const { Dialogs().FpError(Title, text); }

bool TApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = true;
    RunHandler([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
