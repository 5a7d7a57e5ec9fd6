/*
 * Checks that a link's fragment, the items separated by '&', means the same as the equivalent
 * command line. Each fragment is read twice, once whole by ReadFragment and once split by
 * Arguments and passed to ParseCommandLine, and the resulting scenes or error texts must agree.
 * The round trip goes the other way: scenes built from the examples and by hand are written by
 * FragmentText and read back. The escape functions are also tested on their own. The tests share
 * no state, since each builds its own scenes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli.hpp"
#include "app/command_line.hpp"
#include "plot/examples.hpp"
#include "web/fragment.hpp"

namespace {

// The command line's arguments for the items of a fragment: --ITEM each, decoded.
std::vector<std::string> Arguments(std::string_view fragment) {
    // Splits before decoding, so an escaped '&' (%26) stays inside its item. "curve=c&foo=1"
    // becomes "--curve=c" and "--foo=1".
    std::vector<std::string> args;
    while (!fragment.empty()) {
        // For the last item find gives npos, which the minimum turns into the rest of the text.
        const std::size_t end = std::min(fragment.find('&'), fragment.size());
        std::string decoded;
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_TRUE(DecodePercent(fragment.substr(0, end), decoded));
        args.push_back("--" + decoded);
        // Skips the '&' too; after the last item there is none, and removing more than the size
        // would be undefined.
        fragment.remove_prefix(std::min(end + 1, fragment.size()));
    }
    return args;
}

// Name only labels a failure; Fragment goes to ReadFragment as it stands and to ParseCommandLine
// through Arguments.
struct TRefusedCase {
    const char* Name;
    const char* Fragment;  // one item; the command line gets it as --ITEM
};

// Every refusal is the command line's own message for the same option.
TEST(LinkFragment, RefusesAsTheCommandLineDoes) {
    // Several cases begin with a valid item, as in "curve=c&foo=1", so the refusal comes after
    // something has already been accepted. They also pin the order: size, example, set and the
    // whole picture's options must precede the first object.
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
        {"a parameter that is none", "set=q=1"},
        {"a parameter's value that is no number", "set=k=1,5"},
        {"hide before any object", "hide"},
        {"an object without a name", "curve="},
        {"an object's unknown option", "curve=c&foo=1"},
        {"a whole picture's option after an object", "curve=c&alpha=10"},
        {"the size after an object", "graph=g&size=300x200"},
        {"a parameter after an object", "surface=a&set=k=1"},
        {"an example after an object", "surface=a&example=klein"},
        {"a curve's s limit", "curve=c&s1=1"},
        {"a graph's x formula", "graph=g&x=r"},
        {"an object's limit that is no number", "graph=g&r1=abc"},
        {"an object's steps out of range", "surface=a&steps=0"},
        {"two objects of one name", "curve=c&graph=C"},
        {"hide with a value", "curve=c&hide=1"},
    };
    for (const TRefusedCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLinkScene scene;
        std::string error;
        EXPECT_FALSE(ReadFragment(c.Fragment, scene, error));
        TCommandLine commandLine;
        std::string expected;
        EXPECT_FALSE(ParseCommandLine(Arguments(c.Fragment), commandLine, expected));
        // Compares the whole message, so a wording that differs between the two readers fails as
        // well.
        EXPECT_EQ(error, expected);
        EXPECT_EQ(scene.Texts, TPanelTexts{}) << "a refused link leaves the scene as it was";
        EXPECT_TRUE(scene.Style.Objects.empty()) << "a refused link leaves the scene as it was";
    }
}

// The items read as the command line's options read, in order.
TEST(LinkFragment, ReadsAsTheCommandLine) {
    // Covers '=' both raw and escaped within set, and options such as shade and colormap both
    // before an object and after it.
    const char* const cases[] = {
        "example=klein&hidden&shade&steps=80&alpha=40",
        "x=sin(r)%2Bcos(s)&no-lines&shade&colormap=magma",
        "example=helix&beta=-10&d=25&box",
        "x1=2*3&y2=1e1&smooth&line-width=2.5&background=navy",
        "example=levels&set=t%3D0.75&y2=auto",
        "example=tori&surface=ring&x=2*cos(r)&shade&colormap=magma&steps=12&curve=helix&z=r/3&r2=2*pi&hide",
        "steps=30&graph=g&z=x*y&r1=-1&s2=2&line-width=2&graph=h",
        "set=K%3D-0.5&set=n=1e3&example=klein&curve=a&no-lines",
    };
    for (const char* fragment : cases) {
        SCOPED_TRACE(fragment);
        TLinkScene scene;
        std::string error;
        // A fatal check: after a refusal the comparisons below would only add misleading failures.
        ASSERT_TRUE(ReadFragment(fragment, scene, error)) << error;
        TCommandLine commandLine;
        ASSERT_TRUE(ParseCommandLine(Arguments(fragment), commandLine, error)) << error;
        EXPECT_EQ(scene.Texts, commandLine.Texts);
        EXPECT_EQ(scene.Style, commandLine.Style);
        EXPECT_EQ(scene.AutoY2, commandLine.AutoY2);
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
        // Moves the scene away from its plain example, so something follows the name; the check
        // after the loop expects "example=", the first example's name and then '&'.
        scene.Texts.EditAlfa = "47.5";
        scenes.push_back(scene);
    }
    TLinkScene escaped;
    // Holds the characters with a meaning of their own in a link: '&' splits items, '%' starts an
    // escape, '#' starts the fragment, and '=' separates an option from its value.
    escaped.Texts.EditRovX = "r & s = 100% #1";
    escaped.Style.Title = "Ring & co";
    escaped.Style.RSteps = 7;
    escaped.Width = 320;
    escaped.Height = 200;
    escaped.PictureOnly = true;
    scenes.push_back(escaped);
    // Objects of every kind after an example's, hidden and styled, and values of the parameters.
    TLinkScene objects = scenes.back();
    // The copy of the escaped scene keeps PictureOnly, which is why the text expected below ends
    // in "&picture"; the texts, style and size are replaced.
    objects.Texts = Examples().front().Texts;
    objects.Style = ExampleStyle(Examples().front(), TPictureStyle{});
    objects.Style.Objects.push_back(NewObject(TObjectKind::Curve, "helix & co"));
    objects.Style.Objects.back().Z = "r/3";
    objects.Style.Objects.back().Style.LineWidth = 2;
    objects.Style.Objects.push_back(NewObject(TObjectKind::Graph, "saddle"));
    // Comes out as "hide" after the object's other options, since it applies to the object before
    // it.
    objects.Style.Objects.back().Visible = false;
    objects.Style.Objects.back().R1 = "-1.5";
    objects.Style.Objects.back().Style.Shade = true;
    objects.Style.Objects.push_back(NewObject(TObjectKind::Surface, "ring"));
    // Parameters have to be written ahead of the objects, because a set after an object is
    // refused.
    objects.Style.Parameters.T.Value = 1.5;
    objects.Style.Parameters.K.Value = -0.25;
    objects.AutoY2 = true;
    objects.Width = 500;
    objects.Height = 300;
    scenes.push_back(objects);
    // An example's own objects come with its name, and those of the example that has them.
    for (const TExample& e : Examples())
        if (!e.Objects.empty()) {
            TLinkScene scene;
            scene.Texts = e.Texts;
            scene.Style = ExampleStyle(e, scene.Style);
            // A changed parameter must survive next to the objects that the example's name brings
            // back.
            scene.Style.Parameters.T.Value = 0.5;
            scenes.push_back(scene);
        }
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
        EXPECT_EQ(read.AutoY2, scene.AutoY2);
        // A raw space or a second '#' is not allowed in a URL's fragment.
        EXPECT_EQ(fragment.find_first_of(" #"), std::string::npos);
    }
    EXPECT_TRUE(FragmentText(scenes.front()).starts_with("example=" + Examples().front().Name + "&"));
    // Objects after an example's own are written after its name, the example's own not again.
    const std::string added = FragmentText(objects);
    EXPECT_TRUE(added.starts_with("example=" + Examples().front().Name + "&")) << added;
    // Pins the exact order: each object's name, then its own options, with the name's space as %20
    // and its '&' as %26. The surface has no options set, so only its name is written.
    EXPECT_TRUE(added.ends_with("&curve=helix%20%26%20co&z=r/3&line-width=2&graph=saddle&r1=-1.5&shade&hide&surface=ring&picture"))
        << added;
    for (const TExample& e : Examples()) {
        if (e.Objects.empty()) continue;
        TLinkScene scene;
        scene.Texts = e.Texts;
        scene.Style = ExampleStyle(e, scene.Style);
        scene.Style.Objects.push_back(NewObject(TObjectKind::Graph, "more"));
        const std::string text = FragmentText(scene);
        // Equality shows that unchanged settings add nothing. Were the example's own objects
        // written again, reading would meet two objects of one name and refuse the link.
        EXPECT_EQ(text, "example=" + e.Name + "&graph=more");
    }
}

TEST(LinkFragment, PercentEscapes) {
    std::string out;
    // An escape needs two hexadecimal digits: here one is missing, and in the next case neither is
    // a digit.
    EXPECT_FALSE(DecodePercent("a%4", out));
    EXPECT_FALSE(DecodePercent("a%zz", out));
    // Two escapes form one UTF-8 character, so decoding works byte by byte.
    ASSERT_TRUE(DecodePercent("%C3%A9%26", out));
    EXPECT_EQ(out, "\xC3\xA9&");
    // Formula characters stay readable, '+' included, so a reader must not take '+' for a space.
    EXPECT_EQ(EncodePercent("sin(r)*2+1/3^2"), "sin(r)*2+1/3^2");
}

}  // namespace
