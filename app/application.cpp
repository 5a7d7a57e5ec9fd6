#include "app/application.hpp"

#include <QWidget>

#include "app/dialogs.hpp"
#include "plot/messages_explained.hpp"

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv), Title(ApplicationTitle(argc > 0 ? argv[0] : "veskorad")) {
    setQuitOnLastWindowClosed(false);
    setOrganizationName(QStringLiteral("veskorad"));
    setApplicationName(QStringLiteral("veskorad"));
}

// The box shows over what the bitmaps hold now, not over a picture that is no longer there.
void TApplication::ShowFpError(const std::string& text, const std::string& detail) const {
    for (QWidget* window : topLevelWidgets())
        if (window->isVisible()) window->repaint();
    Dialogs().FpError(Title, text, detail.empty() ? std::string(ExplainMessage(text)) : detail);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = true;
    RunHandler([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
