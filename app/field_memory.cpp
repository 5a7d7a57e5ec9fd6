#include "app/field_memory.hpp"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <utility>

namespace {

std::function<void(const std::string&)> RememberFailed = [](const std::string&) {};

// Writes the settings out now; where that fails, the hook hears why.
void WriteOut(QSettings& settings) {
    settings.sync();
    if (settings.status() == QSettings::NoError) return;
    const QString file = QDir::toNativeSeparators(settings.fileName());
    const QFileInfo folder(QFileInfo(settings.fileName()).absolutePath());
    std::string reason;
    if (settings.status() == QSettings::FormatError)
        reason = file.toStdString() + " is not a settings file";
    else if (folder.exists() && !folder.isDir())
        reason = QDir::toNativeSeparators(folder.filePath()).toStdString() + " is a file, not a folder";
    else
        reason = file.toStdString() + " cannot be written";
    RememberFailed(reason);
}

QString Key(const TPanelField& field) {
    return QStringLiteral("fields/") + QString::fromUtf8(field.Name.data(), static_cast<qsizetype>(field.Name.size()));
}

QString StyleKey(const TStyleOption& option) {
    return QStringLiteral("style/") + QString::fromUtf8(option.Name.data(), static_cast<qsizetype>(option.Name.size()));
}

}  // namespace

TPanelTexts RememberedFields() {
    QSettings settings(QStringLiteral("veskorad"), QStringLiteral("veskorad"));
    TPanelTexts texts;
    for (const TPanelField& field : PanelFields) {
        const QVariant value = settings.value(Key(field));
        if (value.isValid()) texts.*field.Field = value.toString().toStdString();
    }
    return texts;
}

void RememberFields(const TPanelTexts& texts) {
    QSettings settings(QStringLiteral("veskorad"), QStringLiteral("veskorad"));
    for (const TPanelField& field : PanelFields) settings.setValue(Key(field), QString::fromStdString(texts.*field.Field));
    WriteOut(settings);
}

TPanelTexts FieldsAtStart(const TCommandLine& commandLine) {
    TPanelTexts texts = RememberedFields();
    for (std::size_t i = 0; i < PanelFields.size(); ++i)
        if (commandLine.Given[i]) texts.*PanelFields[i].Field = commandLine.Texts.*PanelFields[i].Field;
    return texts;
}

TPictureStyle RememberedStyle() {
    QSettings settings(QStringLiteral("veskorad"), QStringLiteral("veskorad"));
    TPictureStyle style;
    for (const TStyleOption& option : StyleOptions()) {
        if (!option.Remembered) continue;
        const QVariant value = settings.value(StyleKey(option));
        std::string error;
        TPictureStyle tried = style;
        if (value.isValid() && option.Set(tried, value.toString().toStdString(), error)) style = tried;
    }
    return style;
}

void RememberStyle(const TPictureStyle& style) {
    QSettings settings(QStringLiteral("veskorad"), QStringLiteral("veskorad"));
    for (const TStyleOption& option : StyleOptions())
        if (option.Remembered) settings.setValue(StyleKey(option), QString::fromStdString(option.Get(style)));
    WriteOut(settings);
}

TPictureStyle StyleAtStart(const TCommandLine& commandLine) {
    TPictureStyle style = RememberedStyle();
    // The command line's options in their order, as they set its own style.
    for (const std::string& name : commandLine.StyleGiven)
        if (const TStyleOption* option = FindStyleOption(name)) {
            std::string error;
            option->Set(style, option->Get(commandLine.Style), error);
        }
    return style;
}

namespace {

bool RememberedSwitch(const QString& key) {
    return QSettings(QStringLiteral("veskorad"), QStringLiteral("veskorad")).value(key).toBool();
}

void RememberSwitch(const QString& key, bool on) {
    QSettings settings(QStringLiteral("veskorad"), QStringLiteral("veskorad"));
    settings.setValue(key, on);
    WriteOut(settings);
}

}  // namespace

bool RememberedToolbar() { return RememberedSwitch(QStringLiteral("view/toolbar")); }
void RememberToolbar(bool shown) { RememberSwitch(QStringLiteral("view/toolbar"), shown); }
bool RememberedKeepFitted() { return RememberedSwitch(QStringLiteral("view/keep-fitted")); }
void RememberKeepFitted(bool on) { RememberSwitch(QStringLiteral("view/keep-fitted"), on); }
bool RememberedSkipUndefined() { return RememberedSwitch(QStringLiteral("plot/skip-undefined")); }
void RememberSkipUndefined(bool on) { RememberSwitch(QStringLiteral("plot/skip-undefined"), on); }

void OnRememberFailed(std::function<void(const std::string& reason)> failed) {
    RememberFailed = failed ? std::move(failed) : [](const std::string&) {};
}
