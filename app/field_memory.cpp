#include "app/field_memory.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QSettings>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "app/work_thread.hpp"
#include "formula/plain_text.hpp"

namespace {

std::function<void(const std::string&)> RememberFailed = [](const std::string&) {};

QSettings Settings() { return QSettings(QStringLiteral("veskorad"), QStringLiteral("veskorad")); }

// Writes the settings out now; where that fails, the reason.
std::string WriteOut(QSettings& settings) {
    settings.sync();
    if (settings.status() == QSettings::NoError) return {};
    const QString file = QDir::toNativeSeparators(settings.fileName());
    const QFileInfo folder(QFileInfo(settings.fileName()).absolutePath());
    if (settings.status() == QSettings::FormatError) return file.toStdString() + " is not a settings file";
    if (folder.exists() && !folder.isDir())
        return QDir::toNativeSeparators(folder.filePath()).toStdString() + " is a file, not a folder";
    return file.toStdString() + " cannot be written";
}

using TValues = std::vector<std::pair<QString, QVariant>>;

class TSettingsWriter;
TSettingsWriter& Writer();

// The settings go to the disk on a thread of their own, so that a slow, full or hung folder
// never holds up the windows: the GUI thread hands over copies of the values and goes on. The
// settings file is touched by this thread alone while it runs; reads wait for the writes handed
// over before them, so that they see what was remembered.
class TSettingsWriter {
public:
    ~TSettingsWriter() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    void Put(TValues values) {
        {
            const std::lock_guard lock(mutex_);
            for (auto& value : values) queue_.push_back(std::move(value));
            if (!started_) {
                started_ = true;
                thread_ = TryStartThread([this] { Run(); });
                threaded_ = thread_.joinable();
                // The toolkit's settings cache ends with the application: the writes go before.
                if (threaded_ && QCoreApplication::instance())
                    qAddPostRoutine([] { Writer().Flush(std::chrono::seconds(2)); });
            }
        }
        if (!threaded_) return Write();
        wake_.notify_all();
    }

    // Waits until every value handed over is written, at most `limit`; false when some are not.
    bool Flush(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return idle_.wait_for(lock, limit, [this] { return queue_.empty() && !writing_; });
    }

private:
    // At the process's end the toolkit's own statics may be gone: what is left then stays
    // unwritten. The program's ends flush first (FlushRememberedSettings).
    void Run() {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            lock.unlock();
            Write();
            lock.lock();
        }
    }

    // Writes what waits, in the order handed over; a later value of a key wins.
    void Write() {
        TValues values;
        {
            const std::lock_guard lock(mutex_);
            values.swap(queue_);
            writing_ = true;
        }
        QSettings settings = Settings();
        for (const auto& [key, value] : values) settings.setValue(key, value);
        const std::string reason = WriteOut(settings);
        if (!reason.empty()) {
            // The hook is the GUI thread's: it hears the reason there, once the event loop runs.
            if (QCoreApplication* app = QCoreApplication::instance(); app && threaded_)
                QMetaObject::invokeMethod(app, [reason] { RememberFailed(reason); }, Qt::QueuedConnection);
            else
                RememberFailed(reason);
        }
        {
            const std::lock_guard lock(mutex_);
            writing_ = false;
        }
        idle_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    TValues queue_;
    bool writing_ = false, stop_ = false, started_ = false;
    bool threaded_ = false;  // set once, under the lock, before any write
    std::jthread thread_;
};

TSettingsWriter& Writer() {
    static TSettingsWriter writer;
    return writer;
}

// Settings as they were last handed over.
QSettings SettingsRead() {
    Writer().Flush(std::chrono::hours(1));
    return Settings();
}

QString Key(const TPanelField& field) {
    return QStringLiteral("fields/") + QString::fromUtf8(field.Name.data(), static_cast<qsizetype>(field.Name.size()));
}

QString StyleKey(const TStyleOption& option) {
    return QStringLiteral("style/") + QString::fromUtf8(option.Name.data(), static_cast<qsizetype>(option.Name.size()));
}

}  // namespace

TPanelTexts RememberedFields() {
    QSettings settings = SettingsRead();
    TPanelTexts texts;
    for (const TPanelField& field : PanelFields) {
        const QVariant value = settings.value(Key(field));
        if (value.isValid()) texts.*field.Field = value.toString().toStdString();
    }
    return texts;
}

void RememberFields(const TPanelTexts& texts) {
    TValues values;
    for (const TPanelField& field : PanelFields) values.emplace_back(Key(field), QString::fromStdString(texts.*field.Field));
    Writer().Put(std::move(values));
}

TPanelTexts FieldsAtStart(const TCommandLine& commandLine) {
    TPanelTexts texts = RememberedFields();
    for (std::size_t i = 0; i < PanelFields.size(); ++i)
        if (commandLine.Given[i]) texts.*PanelFields[i].Field = commandLine.Texts.*PanelFields[i].Field;
    return texts;
}

namespace {

// The further objects under "objects/": their count, and for object i "objects/i/" its kind, name,
// visibility, formulas and limits, and the object rows of the style table under "style/".
QString ObjectKey(std::size_t object, std::string_view name) {
    return QStringLiteral("objects/%1/").arg(object) + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

using TObjectText = std::string TSceneObject::*;
constexpr std::pair<std::string_view, TObjectText> ObjectTexts[] = {
    {"x", &TSceneObject::X},   {"y", &TSceneObject::Y},   {"z", &TSceneObject::Z},   {"r1", &TSceneObject::R1},
    {"r2", &TSceneObject::R2}, {"s1", &TSceneObject::S1}, {"s2", &TSceneObject::S2},
};

bool IsObjectName(const std::string& name) {
    return !name.empty() && name.size() <= MaxObjectName && IsPrintableText(name);
}

// An object that does not read whole (an unknown kind, a name that is no name) is left out, and
// so are those after it; an option that does not read keeps the kind's default.
std::vector<TSceneObject> RememberedObjects(const QSettings& settings) {
    std::vector<TSceneObject> objects;
    const int count = std::min(settings.value(QStringLiteral("objects/count"), 0).toInt(), MaxObjects);
    for (std::size_t i = 0; i < static_cast<std::size_t>(std::max(count, 0)); ++i) {
        const TObjectKindRow* kind = FindObjectKind(settings.value(ObjectKey(i, "kind")).toString().toStdString());
        const std::string name = settings.value(ObjectKey(i, "name")).toString().toStdString();
        if (!kind || !IsObjectName(name)) break;
        TSceneObject object = NewObject(kind->Kind, name);
        object.Visible = settings.value(ObjectKey(i, "visible"), true).toBool();
        for (const auto& [key, text] : ObjectTexts)
            if (const QVariant value = settings.value(ObjectKey(i, key)); value.isValid())
                object.*text = value.toString().toStdString();
        TPictureStyle options = WithObjectStyle({}, object.Style);
        for (const TStyleOption& option : StyleOptions()) {
            if (!option.Remembered || !option.Object) continue;
            const QVariant value = settings.value(ObjectKey(i, "style/") + QString::fromUtf8(option.Name.data(), static_cast<qsizetype>(option.Name.size())));
            std::string error;
            TPictureStyle tried = options;
            if (value.isValid() && option.Set(tried, value.toString().toStdString(), error)) options = tried;
        }
        object.Style = ObjectStyleOf(options);
        objects.push_back(std::move(object));
    }
    return objects;
}

void AddObjectValues(TValues& values, const std::vector<TSceneObject>& objects) {
    values.emplace_back(QStringLiteral("objects/count"), static_cast<int>(objects.size()));
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const TSceneObject& object = objects[i];
        values.emplace_back(ObjectKey(i, "kind"), QString::fromUtf8(KindRow(object.Kind).Name.data(),
                                                                   static_cast<qsizetype>(KindRow(object.Kind).Name.size())));
        values.emplace_back(ObjectKey(i, "name"), QString::fromStdString(object.Name));
        values.emplace_back(ObjectKey(i, "visible"), object.Visible);
        for (const auto& [key, text] : ObjectTexts) values.emplace_back(ObjectKey(i, key), QString::fromStdString(object.*text));
        const TPictureStyle options = WithObjectStyle({}, object.Style);
        for (const TStyleOption& option : StyleOptions())
            if (option.Remembered && option.Object)
                values.emplace_back(ObjectKey(i, "style/") + QString::fromUtf8(option.Name.data(), static_cast<qsizetype>(option.Name.size())),
                                    QString::fromStdString(option.Get(options)));
    }
}

}  // namespace

TPictureStyle RememberedStyle() {
    QSettings settings = SettingsRead();
    TPictureStyle style;
    for (const TStyleOption& option : StyleOptions()) {
        if (!option.Remembered) continue;
        const QVariant value = settings.value(StyleKey(option));
        std::string error;
        TPictureStyle tried = style;
        if (value.isValid() && option.Set(tried, value.toString().toStdString(), error)) style = tried;
    }
    style.Objects = RememberedObjects(settings);
    return style;
}

void RememberStyle(const TPictureStyle& style) {
    TValues values;
    for (const TStyleOption& option : StyleOptions())
        if (option.Remembered) values.emplace_back(StyleKey(option), QString::fromStdString(option.Get(style)));
    AddObjectValues(values, style.Objects);
    Writer().Put(std::move(values));
}

TPictureStyle StyleAtStart(const TCommandLine& commandLine) {
    TPictureStyle style = RememberedStyle();
    // The command line's options in their order, as they set its own style.
    for (const std::string& name : commandLine.StyleGiven)
        if (const TStyleOption* option = FindStyleOption(name)) {
            std::string error;
            option->Set(style, option->Get(commandLine.Style), error);
        }
    if (commandLine.ObjectsGiven) style.Objects = commandLine.Style.Objects;
    return style;
}

namespace {

bool RememberedSwitch(const QString& key) { return SettingsRead().value(key).toBool(); }

void RememberSwitch(const QString& key, bool on) { Writer().Put({{key, on}}); }

}  // namespace

bool RememberedToolbar() { return RememberedSwitch(QStringLiteral("view/toolbar")); }
void RememberToolbar(bool shown) { RememberSwitch(QStringLiteral("view/toolbar"), shown); }
bool RememberedKeepFitted() { return RememberedSwitch(QStringLiteral("view/keep-fitted")); }
void RememberKeepFitted(bool on) { RememberSwitch(QStringLiteral("view/keep-fitted"), on); }
bool RememberedSkipUndefined() { return RememberedSwitch(QStringLiteral("plot/skip-undefined")); }
void RememberSkipUndefined(bool on) { RememberSwitch(QStringLiteral("plot/skip-undefined"), on); }

bool FlushRememberedSettings(std::chrono::milliseconds limit) { return Writer().Flush(limit); }

void OnRememberFailed(std::function<void(const std::string& reason)> failed) {
    RememberFailed = failed ? std::move(failed) : [](const std::string&) {};
}
