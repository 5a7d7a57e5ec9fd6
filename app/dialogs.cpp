#include "app/dialogs.hpp"

#include <QMessageBox>

namespace {

class TMessageBoxes final : public TDialogs {
public:
    void PlotError(const std::string& text) override {
        Show(QMessageBox::Critical, QStringLiteral("Error"), text);
    }
    void FpError(const std::string& title, const std::string& text) override {
        Show(QMessageBox::Critical, QString::fromStdString(title), text);
    }

private:
    static void Show(QMessageBox::Icon icon, const QString& caption, const std::string& text) {
        QMessageBox box(icon, caption, QString::fromStdString(text), QMessageBox::Ok);
        box.exec();
    }
};

TMessageBoxes messageBoxes;
TDialogs* current = &messageBoxes;

}  // namespace

TDialogs& Dialogs() { return *current; }

void SetDialogs(TDialogs* dialogs) { current = dialogs ? dialogs : &messageBoxes; }
