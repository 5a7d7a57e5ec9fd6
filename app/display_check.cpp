/*
 * Swaps in a message handler while the toolkit starts: a fatal message ends the process at once,
 * any other is queued in HeldMessages and replayed by EndDisplayCheck.
 */
#include "app/display_check.hpp"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "app/cli.hpp"

namespace {

std::string displayCheckProgram;
QtMessageHandler previousHandler = nullptr;

std::vector<std::pair<QtMsgType, QString>>& HeldMessages() {
    static std::vector<std::pair<QtMsgType, QString>> held;
    return held;
}

void HoldOrEnd(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtFatalMsg) {
        std::fputs((NoDisplayText(displayCheckProgram) + '\n').c_str(), stderr);
        std::_Exit(2);
    }
    HeldMessages().emplace_back(type, text);
}

}  // namespace

void BeginDisplayCheck(const std::string& program) {
    displayCheckProgram = program;
    previousHandler = qInstallMessageHandler(HoldOrEnd);
}

void EndDisplayCheck() {
    // The earlier handler must be back before the replay, or HoldOrEnd would append to the list
    // being walked.
    qInstallMessageHandler(previousHandler);
    for (const auto& [type, text] : HeldMessages()) qt_message_output(type, QMessageLogContext(), text);
    HeldMessages().clear();
}
