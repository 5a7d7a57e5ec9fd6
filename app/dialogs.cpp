/*
 * Shows the modal boxes with Qt and holds the one pointer that decides which object answers
 * Dialogs(). Errors and warnings share Show, while the About box and the colour choice use Qt's
 * ready-made dialogs. Until SetDialogs redirects it, the pointer leads to messageBoxes.
 */
#include "app/dialogs.hpp"

#include <QColorDialog>
#include <QMessageBox>

namespace {

class TMessageBoxes final : public TDialogs {
public:
    void PlotError(const std::string& text, const std::string& detail) override {
        Show(QMessageBox::Critical, QStringLiteral("Error"), text, detail);
    }
    void FpError(const std::string& title, const std::string& text, const std::string& detail) override {
        Show(QMessageBox::Critical, QString::fromStdString(title), text, detail);
    }
    void About(const std::string& title, const std::string& text) override {
        QMessageBox::about(nullptr, QString::fromStdString(title), QString::fromStdString(text));
    }
    void Warning(const std::string& title, const std::string& text) override {
        Show(QMessageBox::Warning, QString::fromStdString(title), text, {});
    }
    std::optional<TRgb> ChooseColour(const std::string& title, const TRgb& initial) override {
        const QColor colour = QColorDialog::getColor(QColor(initial.R, initial.G, initial.B), nullptr,
                                                     QString::fromStdString(title));
        // Cancelling gives an invalid colour, which becomes nullopt so that the caller can tell it
        // from a chosen black.
        if (!colour.isValid()) return std::nullopt;
        return TRgb{static_cast<unsigned char>(colour.red()), static_cast<unsigned char>(colour.green()),
                    static_cast<unsigned char>(colour.blue())};
    }

private:
    static void Show(QMessageBox::Icon icon, const QString& caption, const std::string& text,
                     const std::string& detail) {
        QMessageBox box(icon, caption, QString::fromStdString(text), QMessageBox::Ok);
        box.setInformativeText(QString::fromStdString(detail));
        // Blocks until the box is closed, but runs an event loop meanwhile, so timers and queued
        // calls still arrive.
        box.exec();
    }
};

TMessageBoxes messageBoxes;
TDialogs* current = &messageBoxes;

}  // namespace

TDialogs& Dialogs() { return *current; }

// Only the pointer is kept: the caller still owns `dialogs` and must keep it alive until another
// is set.
void SetDialogs(TDialogs* dialogs) { current = dialogs ? dialogs : &messageBoxes; }
