/*
 * Copies a scene file into the command line's settings and writes those settings out as a scene.
 * SetScene marks what it brings as given, and SaveCommandLineScene first turns an automatic upper
 * edge into a number.
 */
#include "app/scene_cli.hpp"

#include "app/cli_system.hpp"
#include "app/fault_text.hpp"
#include "output/scene.hpp"
#include "plot/driver.hpp"

bool SetScene(TCommandLine& cl, const std::string& path, std::string& error) {
    TScene scene;
    std::string why;
    if (!ReadSceneFile(path, scene, why)) {
        error = "cannot open the scene '" + path + "': " + why;
        return false;
    }
    cl.Texts = scene.Texts;
    cl.Given.fill(true);
    // The scene brings its own upper edge, which a computed one would replace.
    cl.AutoY2 = false;
    cl.Style = scene.Style;
    cl.Width = scene.Width;
    cl.Height = scene.Height;
    cl.SizeGiven = true;
    cl.SkipUndefined = scene.SkipUndefined;
    for (const TStyleOption& option : StyleOptions())
        if (option.Remembered) cl.StyleGiven.emplace_back(option.Name);
    return true;
}

bool SaveCommandLineScene(const TCommandLine& cl, const std::string& program, std::ostream& err) {
    TScene scene{cl.Texts, cl.Style, cl.Width, cl.Height, cl.SkipUndefined};
    if (cl.AutoY2)
        CatchFpFault([&] {
            // A throwaway mapping: only the returned text is wanted. After a fault EditY2 keeps
            // the command line's text.
            TWindowMapping mapping;
            scene.Texts.EditY2 = ComputeY2(mapping, cl.Texts.EditX1, cl.Texts.EditX2, cl.Texts.EditY1, cl.Width, cl.Height);
        });
    std::string reason;
    if (WriteSceneFile(cl.SaveScenePath, scene, reason)) return true;
    PrintLine(err, program + ": cannot write the scene '" + cl.SaveScenePath + "': " + reason);
    return false;
}
