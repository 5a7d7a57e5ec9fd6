/*
 * Turns option texts into changes of a picture style, or into the message that refuses them.
 * Further objects are built in order: StartObjectOption appends one to the style's list, and
 * SetObjectOption then edits whichever is last, so a start must have succeeded before any object
 * option is read. Functions that can refuse return false or nullptr and write the message to
 * `error`, which they leave alone on success.
 */
#include "plot/option_text.hpp"

#include "formula/eval.hpp"
#include "formula/number.hpp"
#include "plot/field_text.hpp"

namespace {

// What an object of the kind takes, for the message that refuses another text.
std::string KindTakes(TObjectKind kind) {
    switch (kind) {
    case TObjectKind::Surface: break;
    case TObjectKind::Curve: return "a curve reads r alone: it takes --x --y --z and --r1 --r2";
    case TObjectKind::Graph: return "a graph takes --z, a formula of x and y, and --r1 --r2 --s1 --s2, its x and y ranges";
    }
    return {};
}

}  // namespace

// A plain number keeps its spelling; only a formula of constants is rewritten, so the caller's
// text changes just in that case.
bool ReadNumberOption(std::string& value) {
    if (IsNumberText(value)) return true;
    double constant = 0;
    if (!ConstantFormulaValue(value, constant)) return false;
    value = ShortestFieldText(constant);
    return true;
}

std::string NotNumberHint(const std::string& text) {
    // The comma is tested first, so "1, 5" gets the hint about the point, not the one about
    // spaces.
    if (text.find(',') != std::string::npos) return "; use a point for decimals";
    if (text.find(' ') != std::string::npos) return "; write it without spaces";
    return {};
}

const TStyleOption* SetParameterOption(TPictureStyle& style, const std::string& value, std::string& error) {
    const std::size_t equals = value.find('=');
    // The '=' must be the second character, which also makes value[0] valid: "T=2" finds the row
    // of 't' and passes on "2", while "=2", "kt=2" and a text without '=' are refused.
    const TParameterName* parameter = equals == 1 ? FindParameter(value[0]) : nullptr;
    const TStyleOption* row = parameter ? FindStyleOption(std::string(1, parameter->Letter)) : nullptr;
    if (!row) {
        error = "option '--set' needs NAME=VALUE with NAME one of k, t and n, not '" + value + "'";
        return nullptr;
    }
    const std::string number = value.substr(equals + 1);
    std::string why;
    if (!row->Set(style, number, why)) {
        error = "option '--set' " + std::string(row->Name) + ": '" + number + "' is not a number" + NotNumberHint(number);
        return nullptr;
    }
    return row;
}

bool StartObjectOption(TPictureStyle& style, TObjectKind kind, const std::string& name, std::string& error) {
    const std::string option = "option '--" + std::string(KindRow(kind).Name) + "' ";
    std::vector<TSceneObject>& objects = style.Objects;
    // Checked before the name, so a full picture reports the limit even when the name is bad too.
    if (objects.size() >= static_cast<std::size_t>(MaxObjects)) {
        error = option + "starts one object too many: a picture holds at most " + std::to_string(MaxObjects) +
                " further objects";
        return false;
    }
    std::string why;
    if (!CheckObjectName(name, objects, why)) {
        error = option + why;
        return false;
    }
    objects.push_back(NewObject(kind, name));
    return true;
}

bool SetObjectOption(TPictureStyle& style, const std::string& name, std::string_view bare, const TStyleOption* option,
                     std::string value, std::string& error) {
    TSceneObject& object = style.Objects.back();
    if (option) {
        std::string why;
        // A table row sets a whole picture style, so it works on a copy carrying this object's
        // style. Only the object's part is taken back, and a refused value changes nothing.
        TPictureStyle own = WithObjectStyle(style, object.Style);
        if (!option->Set(own, value, why)) {
            error = "option '" + name + "' " + why;
            return false;
        }
        object.Style = ObjectStyleOf(own);
        return true;
    }
    const TObjectText& text = *FindObjectText(bare);
    if (!KindReads(object.Kind, text)) {
        error = "option '" + name + "' is not a " + std::string(KindRow(object.Kind).Name) + "'s: " + KindTakes(object.Kind);
        return false;
    }
    // A negative Formula marks a text that must be a number; a formula's text is stored as given,
    // without a check here.
    if (text.Formula < 0 && !ReadNumberOption(value)) {
        error = name + " of the " + std::string(KindRow(object.Kind).Name) + " '" + object.Name + "': '" + value +
                "' is not a number" + NotNumberHint(value);
        return false;
    }
    object.*text.Text = value;
    return true;
}

std::string WholePictureError(const std::string& option) {
    return "option '" + option + "' belongs to the whole picture: give it before the first --surface, --curve or --graph";
}
