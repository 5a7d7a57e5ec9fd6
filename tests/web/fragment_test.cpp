#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cli.hpp"
#include "app/command_line.hpp"
#include "plot/examples.hpp"
#include "web/fragment.hpp"

namespace {

struct TRefusedCase {
    const char* Name;
    const char* Fragment;  // one item; the command line gets it as --ITEM
};

// Every refusal is the command line's own message for the same option.
TEST(LinkFragment, RefusesAsTheCommandLineDoes) {
    const TRefusedCase cases[] = {
        {"an unknown option", "foo=1"},
        {"an unknown switch", "hiden"},
        {"a switch with a value", "hidden=1"},
        {"a field without a value", "x1"},
        {"a field that is no number", "x1=abc"},
        {"a decimal comma", "alpha=1,5"},
        {"an unknown example", "example=nothing"},
        {"steps out of range", "steps=0"},
        {"a size too small", "size=10x10"},
        {"a size without a height", "size=600"},
        {"an unknown colour map", "colormap=bogus"},
        {"a line too wide", "line-width=99"},
    };
    for (const TRefusedCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLinkScene scene;
        std::string error;
        EXPECT_FALSE(ReadFragment(c.Fragment, scene, error));
        TCommandLine commandLine;
        std::string expected;
        EXPECT_FALSE(ParseCommandLine({std::string("--") + c.Fragment}, commandLine, expected));
        EXPECT_EQ(error, expected);
        EXPECT_EQ(scene.Texts, TPanelTexts{}) << "a refused link leaves the scene as it was";
    }
}

// The items read as the command line's options read, in order.
TEST(LinkFragment, ReadsAsTheCommandLine) {
    const std::vector<std::vector<std::string>> cases = {
        {"example=klein", "hidden", "shade", "steps=80", "alpha=40"},
        {"x=sin(r)%2Bcos(s)", "no-lines", "shade", "colormap=magma"},
        {"example=helix", "beta=-10", "d=25", "box"},
        {"x1=2*3", "y2=1e1", "smooth", "line-width=2.5", "background=navy"},
    };
    for (const std::vector<std::string>& items : cases) {
        std::string fragment;
        std::vector<std::string> args;
        for (const std::string& item : items) {
            fragment += (fragment.empty() ? "" : "&") + item;
            std::string decoded;
            ASSERT_TRUE(DecodePercent(item, decoded));
            args.push_back("--" + decoded);
        }
        SCOPED_TRACE(fragment);
        TLinkScene scene;
        std::string error;
        ASSERT_TRUE(ReadFragment(fragment, scene, error)) << error;
        TCommandLine commandLine;
        ASSERT_TRUE(ParseCommandLine(args, commandLine, error)) << error;
        EXPECT_EQ(scene.Texts, commandLine.Texts);
        EXPECT_EQ(scene.Style, commandLine.Style);
    }
}

// What FragmentText writes reads back to the same scene, for every example and for texts that
// need escapes.
TEST(LinkFragment, RoundTrips) {
    std::vector<TLinkScene> scenes;
    for (const TExample& e : Examples()) {
        TLinkScene scene;
        scene.Texts = e.Texts;
        scene.Style = ExampleStyle(e, scene.Style);
        scene.Texts.EditAlfa = "47.5";
        scenes.push_back(scene);
    }
    TLinkScene escaped;
    escaped.Texts.EditRovX = "r & s = 100% #1";
    escaped.Style.Title = "Ring & co";
    escaped.Style.RSteps = 7;
    escaped.Width = 320;
    escaped.Height = 200;
    escaped.PictureOnly = true;
    scenes.push_back(escaped);
    for (const TLinkScene& scene : scenes) {
        const std::string fragment = FragmentText(scene);
        SCOPED_TRACE(fragment);
        TLinkScene read;
        std::string error;
        ASSERT_TRUE(ReadFragment(fragment, read, error)) << error;
        EXPECT_EQ(read.Texts, scene.Texts);
        EXPECT_EQ(read.Style, scene.Style);
        EXPECT_EQ(read.Width, scene.Width);
        EXPECT_EQ(read.Height, scene.Height);
        EXPECT_EQ(read.PictureOnly, scene.PictureOnly);
        EXPECT_EQ(fragment.find_first_of(" #"), std::string::npos);
    }
    EXPECT_TRUE(FragmentText(scenes.front()).starts_with("example=" + Examples().front().Name + "&"));
}

TEST(LinkFragment, PercentEscapes) {
    std::string out;
    EXPECT_FALSE(DecodePercent("a%4", out));
    EXPECT_FALSE(DecodePercent("a%zz", out));
    ASSERT_TRUE(DecodePercent("%C3%A9%26", out));
    EXPECT_EQ(out, "\xC3\xA9&");
    EXPECT_EQ(EncodePercent("sin(r)*2+1/3^2"), "sin(r)*2+1/3^2");
}

}  // namespace
