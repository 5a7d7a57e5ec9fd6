#include "app/application.hpp"

#include <QWidget>
#include <cctype>

#include "app/dialogs.hpp"
#include "plot/messages_explained.hpp"

std::string ApplicationTitle(std::string_view executablePath) {
    const auto slash = executablePath.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? executablePath : executablePath.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    std::string title(name);
    for (std::size_t i = 1; i < title.size(); ++i)
        title[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(title[i])));
    return title;
}

std::string FpErrorText(std::string_view message) {
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    return text;
}

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv), Title(ApplicationTitle(argc > 0 ? argv[0] : "veskorad")) {
    setQuitOnLastWindowClosed(false);
    setOrganizationName(QStringLiteral("veskorad"));
    setApplicationName(QStringLiteral("veskorad"));
}

// The box shows over what the bitmaps hold now, not over a picture that is no longer there.
void TApplication::ShowFpError(const std::string& text) const {
    for (QWidget* window : topLevelWidgets())
        if (window->isVisible()) window->repaint();
    Dialogs().FpError(Title, text, std::string(ExplainMessage(text)));
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = true;
    RunHandler([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
