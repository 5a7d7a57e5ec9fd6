/*
 * Turns a scene into lines of "key = value" text and back, and moves that text to and from a file.
 * Writing goes from WriteSceneFile through SceneText, which quotes values and normalises numbers
 * so that the reader gets them back. Reading goes from ReadSceneFile to ReadSceneText, which first
 * scans the bytes, then takes the lines in order, and last looks for absent keys. The version line
 * has to come first, because it decides how numbers are read and which keys are required. From the
 * first "object" line on, each line goes to ReadObjectLine. The caller's scene is assigned only
 * after everything has passed.
 */
#include "output/scene.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <map>
#include <system_error>
#include <vector>

#include "formula/eval.hpp"
#include "formula/number.hpp"
#include "formula/plain_text.hpp"
#include "output/file_write.hpp"
#include "plot/driver.hpp"
#include "plot/field_text.hpp"
#include "formula/letter_case.hpp"
#include "plot/range_text.hpp"

namespace {

// The key of the first line that is neither blank nor a comment; ReadSceneText refuses any other
// key before it.
constexpr std::string_view VersionKey = "veskorad-scene";
// The picture's size and the skipping of undefined points, kept from version 2 on.
constexpr std::string_view SizeKey = "size", SkipKey = "skip-undefined";
// ReadSceneText demands both keys only from this version on; an earlier file may lack them and
// then keeps the values of a fresh TScene.
constexpr int PictureFrom = 2;
// Built from the same two limits that ReadSide tests, so the error message follows when they
// change.
constexpr auto SideRange = RangeText<MinPictureSide, MaxPictureSide>;

// The whole text must be digits of a number in range: "800 " and "800px" fail because from_chars
// stops before the end. A number out of range is still stored in `side`, so the caller reads into
// a scene that it drops on failure.
bool ReadSide(std::string_view text, int& side) {
    const auto [at, ec] = std::from_chars(text.data(), text.data() + text.size(), side);
    return ec == std::errc() && at == text.data() + text.size() && side >= MinPictureSide && side <= MaxPictureSide;
}
// From this version on, a numeric field holds a number as a whole, as the command line takes it;
// files of earlier versions keep the panel's lenient reading ("30 s" reads 30).
constexpr int StrictNumbersFrom = 2;

// Takes an unsigned char because bytes from 0x80 on would be negative in a signed char and count
// as control characters. A tab is let through, so it may stand in a line as it is.
bool IsControl(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the same text. A carriage return is not blank here, which is why
// ReadSceneText removes it from the line's end first.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Writes the escapes that Unquote reads. If the value as a whole is not UTF-8, each byte from 0x80
// on is escaped, so the line stays plain ASCII and passes the reader's byte scan.
std::string Quoted(std::string_view value) {
    const bool utf8 = IsUtf8(value);
    std::string out = "\"";
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\t') {
            out += "\\t";
        } else if (IsControl(byte) || (!utf8 && byte >= 0x80)) {
            static constexpr char digits[] = "0123456789abcdef";
            // Two hex digits, high half first: byte 0xE9 gives digits[14] and digits[9], written
            // as \xe9.
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 15];
        } else {
            out += c;
        }
    }
    return out + '"';
}

// Quotes are used only where the plain text would not come back the same: blanks at either end
// would be trimmed, a leading quote would start a quoted value, and control or non-UTF-8 bytes
// would be refused. A quote or backslash further inside stays plain, since the reader looks for
// escapes only after a leading quote. An empty value stays empty.
std::string ValueText(std::string_view value) {
    const bool plain = (value.empty() || (!IsBlank(value.front()) && !IsBlank(value.back()) && value.front() != '"')) &&
                       IsUtf8(value) &&
                       std::none_of(value.begin(), value.end(), [](char c) { return IsControl(static_cast<unsigned char>(c)); });
    return plain ? std::string(value) : Quoted(value);
}

// The caller has already seen the opening quote; only the closing one is tested here. On failure
// `value` may hold the part decoded so far.
bool Unquote(std::string_view text, std::string& value) {
    if (text.size() < 2 || text.back() != '"') return false;
    text = text.substr(1, text.size() - 2);
    value.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A quote within the value must be escaped, so "a"b" is refused instead of being cut at
        // the second quote.
        if (c == '"') return false;
        if (c != '\\') {
            value += c;
            continue;
        }
        // A backslash at the very end means that the last quote was an escaped one, as in "abc\",
        // and the value was never closed.
        if (++i == text.size()) return false;
        const char e = text[i];
        if (e == '\\' || e == '"') {
            value += e;
        } else if (e == 't') {
            value += '\t';
        } else if (e == 'x' && i + 2 < text.size()) {
            // With i on the x, both digits must exist at i + 1 and i + 2. The end is compared too,
            // because from_chars would accept \x4g after one digit. Adding 2 leaves i on the
            // second digit, and the loop steps past it.
            unsigned byte = 0;
            const auto [end, ec] = std::from_chars(text.data() + i + 1, text.data() + i + 3, byte, 16);
            if (ec != std::errc() || end != text.data() + i + 3) return false;
            value += static_cast<char>(byte);
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

std::string LineText(std::size_t line) { return "line " + std::to_string(line) + ": "; }

// The version that added the parameters, the last before the objects.
constexpr int ParametersVersion = 4;
// A further object's block begins with its kind, then its keys up to the next block or the end.
constexpr std::string_view ObjectKey = "object", NameKey = "name", VisibleKey = "visible";

// SceneText, ReadObjectLine and ObjectComplete all choose an object's style keys by this test, so
// what is written, accepted and required stays the same set.
bool IsObjectKey(const TStyleOption& option) { return option.Object && option.Remembered; }

// A numeric text as a strict scene holds it: a number as a whole, or a formula of no variable
// ("2*pi"), which is read as its value.
bool ReadStrictNumber(std::string& value) {
    if (IsNumberText(value)) return true;
    double constant = 0;
    if (!ConstantFormulaValue(value, constant)) return false;
    // The text is replaced only on success, so a caller's error message can still quote what the
    // file holds.
    value = ShortestFieldText(constant);
    return true;
}

// The block of the further object that the reader is in: the line it starts on and the keys read.
struct TObjectBlock {
    std::size_t Line = 0;  // 0: no object yet, the picture's keys
    // Each key with the line it was first given on, for the message about a duplicate. std::less<>
    // allows a lookup by string_view without building a string.
    std::map<std::string, std::size_t, std::less<>> Seen;
};

// Requires each key that SceneText writes for an object and names the first one absent. It can run
// only once the block is over: at the next "object" line or at the end of the text.
bool ObjectComplete(const TObjectBlock& block, std::string& error) {
    std::vector<std::string_view> keys = {NameKey, VisibleKey};
    for (const TObjectText& row : ObjectTexts) keys.push_back(row.Name);
    for (const TStyleOption& option : StyleOptions())
        if (IsObjectKey(option)) keys.push_back(option.Name);
    for (const std::string_view key : keys)
        if (!block.Seen.contains(key)) {
            error = "the object on line " + std::to_string(block.Line) + " has no line for '" + std::string(key) + "'";
            return false;
        }
    return true;
}

// One line of the scene from the first "object" line on.
bool ReadObjectLine(std::string_view key, std::string value, std::size_t line, int version, TPictureStyle& style,
                    TObjectBlock& block, std::string& error) {
    const std::string at = LineText(line);
    if (key == ObjectKey) {
        // An "object" line in a file that declares an older format is refused, so the blocks below
        // are read without further tests of the version.
        if (version < ObjectsSceneVersion) {
            error = at + "further objects need format " + std::to_string(ObjectsSceneVersion) + ", not " +
                    std::to_string(version);
            return false;
        }
        // The new "object" line ends the block before it, which is checked now; at the first
        // object Line is still 0 and there is nothing to check.
        if (block.Line > 0 && !ObjectComplete(block, error)) return false;
        if (style.Objects.size() >= static_cast<std::size_t>(MaxObjects)) {
            error = at + "more than " + std::to_string(MaxObjects) + " further objects: a picture holds at most " +
                    std::to_string(MaxObjects);
            return false;
        }
        const TObjectKindRow* kind = FindObjectKind(value);
        if (!kind) {
            error = at + "'object' needs surface, curve or graph, not '" + value + "'";
            return false;
        }
        style.Objects.push_back(NewObject(kind->Kind, ""));
        // Resets the keys seen, so each object may give the same keys again. The line number, now
        // above 0, also makes ReadSceneText send all later lines here.
        block = {line, {}};
        return true;
    }
    // Duplicates are looked for within this block only; the picture's keys have a map of their own
    // in ReadSceneText.
    if (const auto before = block.Seen.find(key); before != block.Seen.end()) {
        error = at + "'" + std::string(key) + "' is given twice in the object of line " + std::to_string(block.Line) +
                " (first on line " + std::to_string(before->second) + ")";
        return false;
    }
    block.Seen.emplace(std::string(key), line);
    // A last object exists here, because keys other than "object" arrive only while a block is
    // open.
    TSceneObject& object = style.Objects.back();
    std::string why;
    if (key == NameKey) {
        // The check gets the objects before this one, not the one being named. A later object is
        // checked against this one when its own name is read.
        const std::vector<TSceneObject> others(style.Objects.begin(), style.Objects.end() - 1);
        if (!CheckObjectName(value, others, why)) {
            error = at + "'name' " + why;
            return false;
        }
        object.Name = value;
        return true;
    }
    if (key == VisibleKey) {
        if (value != "on" && value != "off") {
            error = at + "'visible' needs on or off, not '" + value + "'";
            return false;
        }
        object.Visible = value == "on";
        return true;
    }
    if (const TObjectText* text = FindObjectText(key)) {
        if (!IsPrintableText(value)) {
            error = at + "'" + std::string(key) + "' holds a control character or bytes that are no UTF-8";
            return false;
        }
        // A negative Formula marks a numeric text, which has to be a number or a constant formula;
        // SceneText uses the same sign to decide what passes through StoredNumberText.
        if (text->Formula < 0 && !ReadStrictNumber(value)) {
            error = at + "'" + std::string(key) + "' needs a number as a whole (a decimal point, no spaces, no unit), not '" +
                    value + "'";
            return false;
        }
        object.*text->Text = value;
        return true;
    }
    const TStyleOption* option = FindStyleOption(key);
    if (!option || !IsObjectKey(*option)) {
        error = at + "unknown key '" + std::string(key) + "' in the object of line " + std::to_string(block.Line) +
                "; the picture's keys come before the first 'object'";
        return false;
    }
    // Options act on a whole picture style, so the object's part is laid over the picture's, the
    // option is set on that copy, and the object's part is taken back out. The picture's own style
    // stays as it was, and a refused value changes nothing.
    TPictureStyle own = WithObjectStyle(style, object.Style);
    if (!option->Set(own, value, why)) {
        error = at + "'" + std::string(key) + "' " + why;
        return false;
    }
    object.Style = ObjectStyleOf(own);
    return true;
}

}  // namespace

// The lowest format that can hold the scene: without further objects the file is marked 4, so a
// reader that knows no later format does not refuse it as too new.
int FirstSceneVersion(const TScene& scene) {
    return scene.Style.Objects.empty() ? ParametersVersion : ObjectsSceneVersion;
}

// Writes the version first and the objects last. The order matters: after the first "object" line
// the reader takes each key as that object's, so a picture key written later would be refused or
// set on the object.
std::string SceneText(const TScene& scene) {
    std::string text = "# Veskorad scene: the fourteen fields and the picture style. Open it with veskorad FILE.vsk.\n";
    text += std::string(VersionKey) + " = " + std::to_string(FirstSceneVersion(scene)) + "\n";
    for (const TPanelField& field : PanelFields) {
        const std::string& value = scene.Texts.*field.Field;
        // Formulas are kept as typed, while numeric fields are normalised, since from version 2 on
        // the reader refuses a number with a unit or other text after it.
        text += std::string(field.Name) + " = " +
                ValueText(field.Role == TFieldRole::Formula ? value : StoredNumberText(value)) + "\n";
    }
    for (const TStyleOption& option : StyleOptions())
        if (option.Remembered) text += std::string(option.Name) + " = " + ValueText(option.Get(scene.Style)) + "\n";
    text += std::string(SizeKey) + " = " + std::to_string(scene.Width) + "x" + std::to_string(scene.Height) + "\n";
    text += std::string(SkipKey) + " = " + (scene.SkipUndefined ? "on" : "off") + "\n";
    for (const TSceneObject& object : scene.Style.Objects) {
        text += "\n" + std::string(ObjectKey) + " = " + std::string(KindRow(object.Kind).Name) + "\n";
        text += std::string(NameKey) + " = " + ValueText(object.Name) + "\n";
        text += std::string(VisibleKey) + " = " + (object.Visible ? "on" : "off") + "\n";
        for (const TObjectText& row : ObjectTexts) {
            const std::string& value = object.*row.Text;
            text += std::string(row.Name) + " = " + ValueText(row.Formula >= 0 ? value : StoredNumberText(value)) + "\n";
        }
        // Get reads from a whole picture style, so the object's values are laid over the picture's
        // before its options are asked for.
        const TPictureStyle style = WithObjectStyle(scene.Style, object.Style);
        for (const TStyleOption& option : StyleOptions())
            if (IsObjectKey(option)) text += std::string(option.Name) + " = " + ValueText(option.Get(style)) + "\n";
    }
    return text;
}

// Everything is read into a local scene and copied out at the end, so `scene` is untouched on
// failure. The first error ends the reading.
bool ReadSceneText(std::string_view text, TScene& scene, std::string& error) {
    if (text.size() > MaxSceneBytes) {
        error = "the file is larger than 1 MiB, too large for a scene";
        return false;
    }
    std::size_t lineNumber = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') ++lineNumber;
        // Newlines and carriage returns are allowed because they end lines, and tabs because
        // IsControl lets them pass. From 0x80 on, a valid UTF-8 character must start at this byte.
        if ((IsControl(c) && c != '\n' && c != '\r') || (c >= 0x80 && Utf8Length(text, i) == 0)) {
            error = LineText(lineNumber) + "binary bytes: a scene is a text file";
            return false;
        }
        // Steps over the rest of the character: for one of three bytes i grows by 2 here and by 1
        // in the loop. Otherwise its second byte would be tested as a start and refused.
        if (c >= 0x80) i += Utf8Length(text, i) - 1;
    }
    TScene read;
    std::map<std::string, std::size_t, std::less<>> seen;  // key, line
    bool versionRead = false;
    int version = 0;
    TObjectBlock object;
    lineNumber = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        // The last line may lack its newline; start then lies past the end of the text and the
        // loop stops.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view content = Trim(line);
        // A # opens a comment only at the start of a line; within a value it is an ordinary
        // character.
        if (content.empty() || content.front() == '#') continue;
        // The first = divides the line, so a value may hold more of them: "title = a=b" gives the
        // value a=b.
        const std::size_t equals = content.find('=');
        if (equals == std::string_view::npos) {
            error = LineText(lineNumber) + "no '=' between a key and its value";
            return false;
        }
        const std::string_view key = Trim(content.substr(0, equals));
        const std::string_view raw = Trim(content.substr(equals + 1));
        std::string value(raw);
        // Unquote reads from `raw`, a view of the file's text, and not from `value`, which it
        // clears first. Without a leading quote the value is taken as it stands, backslashes
        // included.
        if (!raw.empty() && raw.front() == '"' && !Unquote(raw, value)) {
            error = LineText(lineNumber) + "the quoted value of '" + std::string(key) + "' is not closed or holds a bad escape";
            return false;
        }
        // There is no way back to the picture's keys once an object is open. An "object" line
        // before the version falls through to the error about how a scene starts.
        if (versionRead && (key == ObjectKey || object.Line > 0)) {
            if (!ReadObjectLine(key, std::move(value), lineNumber, version, read.Style, object, error)) return false;
            continue;
        }
        if (const auto before = seen.find(key); before != seen.end()) {
            error = LineText(lineNumber) + "'" + std::string(key) + "' is given twice (first on line " +
                    std::to_string(before->second) + ")";
            return false;
        }
        // Only the first key can fail here. A second version line is caught as a duplicate above,
        // so the version cannot change midway.
        if (!versionRead && key != VersionKey) {
            error = LineText(lineNumber) + "a scene starts with '" + std::string(VersionKey) + " = " +
                    std::to_string(SceneVersion) + "', not '" + std::string(key) + "'";
            return false;
        }
        seen.emplace(std::string(key), lineNumber);
        if (key == VersionKey) {
            const auto [at, ec] = std::from_chars(value.data(), value.data() + value.size(), version);
            // A number too large for an int also ends here, as from_chars reports it as out of
            // range.
            if (ec != std::errc() || at != value.data() + value.size() || version < 1) {
                error = LineText(lineNumber) + "the format's version is a whole number from 1, not '" + value + "'";
                return false;
            }
            if (version > SceneVersion) {
                error = LineText(lineNumber) + "the scene's format " + std::to_string(version) +
                        " is newer than this program reads (" + std::to_string(SceneVersion) + ")";
                return false;
            }
            versionRead = true;
            continue;
        }
        const auto field = std::find_if(PanelFields.begin(), PanelFields.end(),
                                        [&](const TPanelField& f) { return f.Name == key; });
        if (field != PanelFields.end()) {
            // Raw control bytes are refused above; these came from escapes.
            if (!IsPrintableText(value)) {
                error = LineText(lineNumber) + "'" + std::string(key) +
                        "' holds a control character or bytes that are no UTF-8";
                return false;
            }
            // A limit written as "2*pi" is read as the value of that formula, as on the command line.
            if (field->Role != TFieldRole::Formula && version >= StrictNumbersFrom && !ReadStrictNumber(value)) {
                error = LineText(lineNumber) + "'" + std::string(key) + "' needs a number as a whole (a decimal " +
                        "point, no spaces, no unit), not '" + value + "'";
                return false;
            }
            // In a file of version 1 a numeric text arrives here as written, unit and all.
            read.Texts.*field->Field = value;
            continue;
        }
        if (key == SizeKey) {
            const std::size_t x = value.find('x');
            // "800x600" splits at index 3 into 800 and 600. A further x, as in "800x600x2", stays
            // in the second part, where ReadSide refuses it.
            if (x == std::string::npos || !ReadSide(std::string_view(value).substr(0, x), read.Width) ||
                !ReadSide(std::string_view(value).substr(x + 1), read.Height)) {
                error = LineText(lineNumber) + std::string(Joined<"'size' needs WIDTHxHEIGHT, each from ", SideRange, ", not '">) +
                        value + "'";
                return false;
            }
            continue;
        }
        if (key == SkipKey) {
            if (value != "on" && value != "off") {
                error = LineText(lineNumber) + "'" + std::string(key) + "' needs on or off, not '" + value + "'";
                return false;
            }
            read.SkipUndefined = value == "on";
            continue;
        }
        const TStyleOption* option = FindStyleOption(key);
        // An option that is not remembered is never written to a scene, so it counts as unknown
        // here even though FindStyleOption finds it.
        if (!option || !option->Remembered) {
            error = LineText(lineNumber) + "unknown key '" + std::string(key) + "'";
            return false;
        }
        std::string why;
        if (!option->Set(read.Style, value, why)) {
            error = LineText(lineNumber) + "'" + std::string(key) + "' " + why;
            return false;
        }
    }
    // No further "object" line follows the last block, so its check is made here.
    if (object.Line > 0 && !ObjectComplete(object, error)) return false;
    // Reached without a version when the text is empty or holds only blank lines and comments.
    if (!versionRead) {
        error = "no '" + std::string(VersionKey) + " = " + std::to_string(SceneVersion) + "' line: not a scene";
        return false;
    }
    for (const TPanelField& field : PanelFields)
        if (!seen.contains(field.Name)) {
            error = "the scene has no line for '" + std::string(field.Name) + "'";
            return false;
        }
    // An option is required only if the file's format already had it: a version 2 file may lack
    // one with Since 3, which then keeps its default.
    for (const TStyleOption& option : StyleOptions())
        if (option.Remembered && option.Since <= version && !seen.contains(option.Name)) {
            error = "the scene has no line for '" + std::string(option.Name) + "'";
            return false;
        }
    for (const std::string_view key : {SizeKey, SkipKey})
        if (version >= PictureFrom && !seen.contains(key)) {
            error = "the scene has no line for '" + std::string(key) + "'";
            return false;
        }
    scene = read;
    return true;
}

// A text that is already a number is returned unchanged, digit for digit; other text is read as a
// number and written anew. On overflow the result is 1e9999, far above the largest double (about
// 1.8e308), so that reading it back overflows again instead of yielding some finite value.
std::string StoredNumberText(const std::string& text) {
    if (IsNumberText(text)) return text;
    try {
        return ShortestFieldText(ReadNumber(text));
    } catch (const FloatingPointError&) {
        FpClear();
        // Start meets the same overflow in any text that overflows.
        return "1e9999";
    }
}

bool ReadSceneFile(const std::string& path, TScene& scene, std::string& error) {
    // Turns an errno value into the system's message and returns false, so that a failing call can
    // be reported in one statement.
    const auto system = [&](int code) {
        error = std::generic_category().message(code);
        return false;
    };
    // Non-blocking, so that a pipe without a writer is refused instead of waited for.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return system(errno);
    // Closes the descriptor on each way out below. The error code is passed to `system` before
    // this destructor runs, so close cannot change the message.
    struct TClose {
        int fd;
        ~TClose() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    // Asks about the open descriptor and not the path, so the file examined is the one read, even
    // if the name is given to another file meanwhile.
    if (::fstat(fd, &info) != 0) return system(errno);
    // Opening a directory for reading succeeds, so it has to be recognised here to get the usual
    // message.
    if (S_ISDIR(info.st_mode)) return system(EISDIR);
    if (!S_ISREG(info.st_mode)) {
        error = "not a regular file";
        return false;
    }
    if (static_cast<std::size_t>(info.st_size) > MaxSceneBytes) {
        error = "the file is larger than 1 MiB, too large for a scene";
        return false;
    }
    // One byte more than the limit: if the file grows after its size was taken, the extra byte is
    // read and ReadSceneText refuses the text, instead of accepting a cut one.
    std::string text(MaxSceneBytes + 1, '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
        // A signal that interrupts the read before any data arrives is no error; the read is
        // repeated. A read that returns fewer bytes than asked for simply goes round the loop
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return system(errno);
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    text.resize(done);
    return ReadSceneText(text, scene, error);
}

// Tests the texts before any byte is written. Quoted could store control characters as escapes,
// but the reader tests formulas again after decoding them, so the file would save and then not
// open.
bool WriteSceneFile(const std::string& path, const TScene& scene, std::string& reason, TWriteControl* control) {
    // A zero byte would end the name early when it is passed on as a C string, and a different
    // file would be written.
    if (path.empty() || path.find('\0') != std::string::npos) {
        reason = "no such file name";
        return false;
    }
    // Such a scene would be refused when it is opened: the save says so instead.
    for (const TPanelField& field : PanelFields)
        if (field.Role == TFieldRole::Formula && !IsPrintableText(scene.Texts.*field.Field)) {
            reason = "'" + std::string(field.Name) + "' holds a control character or bytes that are no UTF-8";
            return false;
        }
    if (!IsPrintableText(scene.Style.Title)) {
        reason = "'title' holds a control character or bytes that are no UTF-8";
        return false;
    }
    for (const TSceneObject& object : scene.Style.Objects)
        for (const TObjectText& row : ObjectTexts)
            if (row.Formula >= 0 && !IsPrintableText(object.*row.Text)) {
                reason = "'" + std::string(row.Name) + "' of the " + std::string(KindRow(object.Kind).Name) + " '" +
                         object.Name + "' holds a control character or bytes that are no UTF-8";
                return false;
            }
    return WriteFileBytes(path, SceneText(scene), reason, control);
}

bool IsSceneName(std::string_view path) {
    // Without this test the subtraction below would wrap around for a short name, and substr would
    // throw. A name equal to the suffix alone counts as a scene.
    if (path.size() < SceneSuffix.size()) return false;
    return EqualNoCase(path.substr(path.size() - SceneSuffix.size()), SceneSuffix);
}
