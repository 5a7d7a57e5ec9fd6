#include <cstdio>
#include <iostream>

#include "app/application.hpp"
#include "app/cli.hpp"
#include "app/control_panel.hpp"
#include "app/field_memory.hpp"

int main(int argc, char** argv) {
    const std::string program = ApplicationTitle(argc > 0 ? argv[0] : "veskorad");
    TCommandLine commandLine;
    std::string error;
    if (!ParseCommandLine(std::vector<std::string>(argv + (argc > 0), argv + argc), commandLine, error)) {
        std::cerr << program << ": " << error << '\n';
        return 2;
    }
    if (commandLine.Help) {
        std::cout << UsageText(program);
        return 0;
    }
    if (commandLine.Version) {
        std::cout << program << ' ' << VESKORAD_VERSION << '\n';
        return 0;
    }
    if (!commandLine.RenderPath.empty()) return RenderToFile(commandLine, program, std::cerr);

    TApplication app(argc, argv);
    TControl_Panel panel(FieldsAtStart(commandLine));
    panel.show();
    if (commandLine.AutoY2) app.RunHandler([&] { panel.SetY2(); });
    return app.exec();
}
