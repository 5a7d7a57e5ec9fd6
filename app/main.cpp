/*
 * Runs the program with its windows when the command line has not already settled the run, and
 * applies remembered and given settings to the panel before showing it.
 */
#include <cstdio>
#include <iostream>

#include "app/application.hpp"
#include "app/cli.hpp"
#include "app/control_panel.hpp"
#include "app/display_check.hpp"
#include "app/field_memory.hpp"

int main(int argc, char** argv) {
    TCommandLine commandLine;
    if (const int status = RunWithoutWindows(argc, argv, commandLine); status != OpenWindows) return status;

    // The check surrounds the constructor because Qt ends the process there when it finds no
    // display.
    BeginDisplayCheck(ApplicationTitle(argc > 0 ? argv[0] : "veskorad"));
    TApplication app(argc, argv);
    EndDisplayCheck();
    TControl_Panel panel(FieldsAtStart(commandLine));
    TDraw3D& view = panel.View();
    view.SetStyle(StyleAtStart(commandLine));
    view.SetToolbarShown(RememberedToolbar());
    view.SetKeepFitted(RememberedKeepFitted());
    // The option can only switch this on.
    panel.SetSkipUndefined(commandLine.SkipUndefined || RememberedSkipUndefined());
    if (commandLine.SizeGiven) view.SetPictureSize(commandLine.Width, commandLine.Height);
    panel.show();
    if (commandLine.AutoY2) app.RunHandler([&] { panel.SetY2(); });
    const int status = app.exec();
    FlushRememberedSettings();
    return status;
}
