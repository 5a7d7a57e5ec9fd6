#include "app/field_memory.hpp"

#include <QSettings>

namespace {

QString Key(const TFieldName& field) {
    return QStringLiteral("fields/") + QString::fromUtf8(field.Name.data(), static_cast<qsizetype>(field.Name.size()));
}

}  // namespace

TPanelTexts RememberedFields() {
    QSettings settings(QStringLiteral("veskorad"), QStringLiteral("veskorad"));
    TPanelTexts texts;
    for (const TFieldName& field : PanelFields) {
        const QVariant value = settings.value(Key(field));
        if (value.isValid()) texts.*field.Field = value.toString().toStdString();
    }
    return texts;
}

void RememberFields(const TPanelTexts& texts) {
    QSettings settings(QStringLiteral("veskorad"), QStringLiteral("veskorad"));
    for (const TFieldName& field : PanelFields) settings.setValue(Key(field), QString::fromStdString(texts.*field.Field));
    settings.sync();
}

TPanelTexts FieldsAtStart(const TCommandLine& commandLine) {
    TPanelTexts texts = RememberedFields();
    for (std::size_t i = 0; i < PanelFields.size(); ++i)
        if (commandLine.Given[i]) texts.*PanelFields[i].Field = commandLine.Texts.*PanelFields[i].Field;
    return texts;
}
