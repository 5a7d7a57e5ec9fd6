#include "app/application.hpp"

#include <QWidget>

#include "app/dialogs.hpp"
#include "formula/messages.hpp"

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv), Title(ApplicationTitle(argc > 0 ? argv[0] : "veskorad")) {
    setQuitOnLastWindowClosed(false);
    setOrganizationName(QStringLiteral("veskorad"));
    setApplicationName(QStringLiteral("veskorad"));
}

// The box shows over what the bitmaps hold now, not over a picture that is no longer there.
void TApplication::ShowFpError(TMessage fault, const std::string& detail) const {
    for (QWidget* window : topLevelWidgets())
        if (window->isVisible()) window->repaint();
    Dialogs().FpError(Title, MessageText(fault), detail.empty() ? std::string(MessageMeaning(fault)) : detail);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = true;
    RunHandler([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
