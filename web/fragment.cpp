/*
 * Turns the text of a link's fragment into a scene and a scene back into such a text. ReadFragment
 * cuts the text at each '&' and hands the items in order to ApplyItem, which decodes names and
 * values and applies them to a copy of the scene. Order matters: once an item has started a
 * further object, later style items and texts go to the newest object, and items for the whole
 * picture are refused. FragmentText writes only what differs from the matching example or the
 * defaults, in an order that ApplyItem accepts. EncodePercent and DecodePercent keep separators
 * inside values apart from those between items.
 */
#include "web/fragment.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "formula/eval.hpp"
#include "formula/number.hpp"
#include "output/scene.hpp"
#include "plot/examples.hpp"
#include "plot/field_text.hpp"
#include "plot/option_text.hpp"
#include "plot/range_text.hpp"
#include "plot/scene.hpp"

namespace {

// The field of that name, or PanelFields.size().
std::size_t FieldIndex(std::string_view name) {
    for (std::size_t i = 0; i < PanelFields.size(); ++i)
        if (PanelFields[i].Name == name) return i;
    return PanelFields.size();
}

// A style option as the command line names it: a switch by its switch, a value by its name;
// the parameters' rows are --set's.
const TStyleOption* FindStyleItem(std::string_view name) {
    for (const TStyleOption& option : StyleOptions())
        if (!option.Parameter && (option.Value.empty() ? option.Switch : option.Name) == name) return &option;
    return nullptr;
}

constexpr auto SideRange = RangeText<MinPictureSide, MaxPictureSide>;

// Takes decimal digits only, so a sign, a space or an empty text fails. `side` is written only on
// success.
bool ReadSide(std::string_view text, int& side) {
    if (text.empty()) return false;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        // Capped at one above the maximum, so a long row of digits can't overflow the int and
        // still fails the range check below.
        value = std::min(value * 10 + (c - '0'), MaxPictureSide + 1);
    }
    if (value < MinPictureSide || value > MaxPictureSide) return false;
    side = value;
    return true;
}

// Cuts at the first x or X: "800x600" gives "800" and "600", while in "800x600x2" the second part
// "600x2" fails on its x. Width and height change only when both sides are valid.
bool ReadSize(std::string_view text, int& width, int& height) {
    const std::size_t x = text.find_first_of("xX");
    int w = 0, h = 0;
    if (x == std::string_view::npos || !ReadSide(text.substr(0, x), w) || !ReadSide(text.substr(x + 1), h)) return false;
    width = w;
    height = h;
    return true;
}

// `inObject`: a further object has started, and the items after it that belong to an object are its own.
bool ApplyItem(std::string_view item, TLinkScene& scene, bool& inObject, std::string& error) {
    // The item is cut at its first '=' before anything is decoded, so an encoded %3D stays part of
    // the name or value it stands in.
    const std::size_t equals = item.find('=');
    std::string bare, whole;
    // An item with a broken '%' is quoted undecoded in the message.
    if (!DecodePercent(item, whole)) whole = item;
    // The command line names the whole argument that it does not know, its value too.
    const std::string unknown = "unknown option '--" + whole + "'";
    if (!DecodePercent(item.substr(0, equals), bare)) {
        error = unknown;
        return false;
    }
    const std::string name = "--" + bare;
    // Handled ahead of the object checks, so this item is accepted after a further object too.
    if (bare == "picture") {
        if (equals != std::string_view::npos) {
            error = "option '" + name + "' takes no value";
            return false;
        }
        scene.PictureOnly = true;
        return true;
    }
    if (bare == "size" && inObject) {
        error = WholePictureError(name);
        return false;
    }
    if (bare == "size") {
        std::string value;
        // A missing or undecodable value becomes empty, which ReadSize refuses, so both cases end
        // in the same message with '' as the value.
        if (equals == std::string_view::npos || !DecodePercent(item.substr(equals + 1), value)) value.clear();
        if (!ReadSize(value, scene.Width, scene.Height)) {
            error = std::string(Joined<"option '--size' needs WIDTHxHEIGHT, each from ", SideRange, ", not '">) + value + "'";
            return false;
        }
        return true;
    }
    // A name is looked up as a panel field first, then as a style option, then as an object kind;
    // each later lookup is skipped once an earlier one has matched.
    const std::size_t field = FieldIndex(bare);
    const TStyleOption* option = field < PanelFields.size() ? nullptr : FindStyleItem(bare);
    const bool example = bare == "example", set = bare == "set", hide = bare == "hide";
    const TObjectKindRow* kind = field < PanelFields.size() || option ? nullptr : FindObjectKind(bare);
    if (bare.empty() || (field == PanelFields.size() && !option && !example && !set && !hide && !kind)) {
        error = unknown;
        return false;
    }
    // No value goes with hide or with an option whose Value is empty, a switch. Everything else
    // that gets here needs an '=', though the text after it may be empty at this point.
    const bool takesValue = hide ? false : !option || !option->Value.empty();
    std::string value;
    if (!takesValue) {
        if (equals != std::string_view::npos) {
            error = "option '" + name + "' takes no value";
            return false;
        }
        // A switch carries its state in its own name, so it is turned into the text that Set
        // expects: "off" for one that begins with "no-", "on" for the others.
        if (option) value = option->Switch.starts_with("no-") ? "off" : "on";
    } else if (equals == std::string_view::npos) {
        error = "option '" + name + "' needs a value";
        return false;
    } else if (!DecodePercent(item.substr(equals + 1), value)) {
        error = "option '" + name + "' has a '%' without two hexadecimal digits";
        return false;
    }
    if (hide && !inObject) {
        error = "option '--hide' leaves out a further object: give it after --surface, --curve or --graph NAME";
        return false;
    }
    if (inObject) {
        // After a further object, these may follow: an option marked Object, another kind, hide,
        // or a name that FindObjectText knows. A panel field whose name is also an object text is
        // thus read as the object's, not the panel's.
        const bool follows = option ? option->Object : kind || hide || (!example && !set && FindObjectText(bare));
        if (!follows) {
            error = WholePictureError(name);
            return false;
        }
        if (hide) {
            scene.Style.Objects.back().Visible = false;
            return true;
        }
        if (!kind) return SetObjectOption(scene.Style, name, bare, option, value, error);
    }
    // Reached both for the first further object and for the next one after it; `inObject` is never
    // reset, so the rest of the fragment belongs to objects.
    if (kind) {
        if (!StartObjectOption(scene.Style, kind->Kind, value, error)) return false;
        inObject = true;
        return true;
    }
    if (set) return SetParameterOption(scene.Style, value, error) != nullptr;
    if (example) {
        const TExample* found = FindExample(value);
        if (!found) {
            error = "no example named '" + value + "' (--list-examples shows the names)";
            return false;
        }
        // All texts are replaced, so a field given before the example is lost and one given after
        // it overrides the example's. The style so far is passed on to ExampleStyle.
        scene.Texts = found->Texts;
        scene.Style = ExampleStyle(*found, scene.Style);
        return true;
    }
    if (option) {
        std::string why;
        if (!option->Set(scene.Style, value, why)) {
            error = "option '" + name + "' " + why;
            return false;
        }
        return true;
    }
    const TPanelField& row = PanelFields[field];
    // For the EditY2 field "auto" is a state, not a text: it sets AutoY2 and leaves the stored
    // text alone. A later number for the same field clears AutoY2 again.
    const bool autoY2 = row.Field == &TPanelTexts::EditY2 && value == "auto";
    // Formula fields are stored without a check here; the other fields must read as a number.
    if (row.Role != TFieldRole::Formula && !autoY2 && !ReadNumberOption(value)) {
        error = name + ": '" + value + "' is not a number" + NotNumberHint(value);
        return false;
    }
    if (row.Field == &TPanelTexts::EditY2) scene.AutoY2 = autoY2;
    if (!autoY2) scene.Texts.*row.Field = value;
    return true;
}

// Both letter cases count; -1 marks a character that is no hexadecimal digit.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Whether the scene's objects begin with the example's, as those an example sets before others.
bool BeginsWithObjectsOf(const TLinkScene& scene, const TExample& e) {
    const std::vector<TSceneObject>& objects = scene.Style.Objects;
    // The size comparison must come first: std::equal reads as many scene objects as the example
    // has, and would run past the end of a shorter list.
    return e.Objects.size() <= objects.size() && std::equal(e.Objects.begin(), e.Objects.end(), objects.begin());
}

// The example that these formulas and objects come from (its objects first, others after them),
// the one with the most fields alike where several share them; nullptr for none.
const TExample* ExampleOf(const TLinkScene& scene) {
    const TExample* best = nullptr;
    // Starts below zero so that a match with no field alike would still be taken. The strict
    // comparison below keeps the earlier example on a tie.
    int bestAlike = -1;
    for (const TExample& e : Examples()) {
        if (!BeginsWithObjectsOf(scene, e)) continue;
        if (!std::all_of(FormulaFields.begin(), FormulaFields.end(),
                         [&](TTextField f) { return e.Texts.*f == scene.Texts.*f; }))
            continue;
        const auto alike = std::count_if(PanelFields.begin(), PanelFields.end(),
                                         [&](const TPanelField& f) { return e.Texts.*f.Field == scene.Texts.*f.Field; });
        if (alike > bestAlike) {
            best = &e;
            bestAlike = static_cast<int>(alike);
        }
    }
    return best;
}

}  // namespace

bool ReadFragment(std::string_view fragment, TLinkScene& scene, std::string& error) {
    // Items change this copy, so a fragment that fails halfway leaves the caller's scene as it
    // was.
    TLinkScene read = scene;
    bool inObject = false;
    while (!fragment.empty()) {
        // Without a further '&', find gives npos and the item runs to the end. "a=1&b=2" has its
        // first end at 3 and drops 4 characters; the last item drops only the 3 that remain. Empty
        // items, as in "a=1&&b=2", are skipped.
        const std::size_t end = std::min(fragment.find('&'), fragment.size());
        if (end > 0 && !ApplyItem(fragment.substr(0, end), read, inObject, error)) return false;
        fragment.remove_prefix(std::min(end + 1, fragment.size()));
    }
    scene = read;
    return true;
}

std::string FragmentText(const TLinkScene& scene) {
    std::vector<std::string> items;
    TLinkScene base;
    // The example goes first because reading it replaces all texts; its texts and style then
    // become the base that the differences are taken from.
    if (const TExample* example = ExampleOf(scene)) {
        items.push_back("example=" + EncodePercent(example->Name));
        base.Texts = example->Texts;
        base.Style = ExampleStyle(*example, base.Style);
    }
    for (const TPanelField& f : PanelFields) {
        // Written whatever the base holds, and the stored text of this field is then left out.
        if (f.Field == &TPanelTexts::EditY2 && scene.AutoY2) {
            items.push_back("y2=auto");
            continue;
        }
        if (scene.Texts.*f.Field != base.Texts.*f.Field)
            items.push_back(std::string(f.Name) + "=" + EncodePercent(scene.Texts.*f.Field));
    }
    // A switch is written when it differs from the base; the base's other state has no option.
    const auto option = [&](const TStyleOption& row, const TPictureStyle& style, const TPictureStyle& from) {
        // Equal values write nothing. A switch row is written only if its switch gives the present
        // state: one that begins with "no-" when the flag is false, another when it is true.
        const std::string value = row.Get(style);
        if (value == row.Get(from)) return;
        if (!row.Value.empty())
            items.push_back(std::string(row.Name) + "=" + EncodePercent(value));
        else if (style.*row.Flag == !row.Switch.starts_with("no-"))
            items.push_back(std::string(row.Switch));
    };
    // Parameter rows become set items, with the inner '=' encoded: a at 2 gives "set=a%3D2", which
    // ApplyItem decodes to "a=2" for SetParameterOption.
    for (const TStyleOption& row : StyleOptions()) {
        if (!row.Remembered) continue;
        if (!row.Parameter)
            option(row, scene.Style, base.Style);
        else if (row.Name.size() == 1 && row.Get(scene.Style) != row.Get(base.Style))
            // A range and step have no option of their own, as on the command line.
            items.push_back("set=" + EncodePercent(std::string(row.Name) + "=" + row.Get(scene.Style)));
    }
    // Before the objects: the size belongs to the whole picture.
    if (scene.Width > 0 && scene.Height > 0)
        items.push_back("size=" + std::to_string(scene.Width) + "x" + std::to_string(scene.Height));
    // The example's objects are the base's; those after them follow, each from its kind's defaults.
    const std::vector<TSceneObject>& objects = scene.Style.Objects;
    // ExampleOf accepts only an example whose objects begin the scene's list, so skipping the
    // base's count skips just those.
    for (std::size_t i = base.Style.Objects.size(); i < objects.size(); ++i) {
        const TSceneObject& object = objects[i];
        const TSceneObject fresh = NewObject(object.Kind, object.Name);
        items.push_back(std::string(KindRow(object.Kind).Name) + "=" + EncodePercent(object.Name));
        for (const TObjectText& text : ObjectTexts)
            if (KindReads(object.Kind, text) && object.*text.Text != fresh.*text.Text)
                items.push_back(std::string(text.Name) + "=" + EncodePercent(object.*text.Text));
        // Both styles are laid over the same scene style, so the comparison shows what the object
        // sets differently from a new one of its kind.
        const TPictureStyle own = WithObjectStyle(scene.Style, object.Style), kind = WithObjectStyle(scene.Style, fresh.Style);
        for (const TStyleOption& row : StyleOptions())
            if (row.Object && row.Remembered) option(row, own, kind);
        if (!object.Visible) items.push_back("hide");
    }
    if (scene.PictureOnly) items.push_back("picture");
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : "&") + item;
    return text;
}

// '&', '=' and '%' are not among the kept characters, so an encoded value can't be taken for a
// separator or an escape. UTF-8 text is encoded byte by byte: é becomes %C3%A9.
std::string EncodePercent(std::string_view text) {
    constexpr std::string_view kept = "-._~*(),/:+^";
    constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // Unsigned, because a byte above 127 in a signed char would give a negative index into the
        // digits.
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
            kept.find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            out += digits[u >> 4];
            out += digits[u & 15];
        }
    }
    return out;
}

// A '+' stays a plus and is not read as a space. On failure `out` holds the part decoded so far,
// so callers must replace or drop it. `text` must not view `out`, which is cleared first.
bool DecodePercent(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Two characters must follow the '%': in "%2B" i + 2 is 2, below the size 3, and the
        // result is 2 * 16 + 11 = 43, a '+'; "%2" fails.
        if (i + 2 >= text.size()) return false;
        const int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}
