// Runs the fuzz target once over every file of the seed corpus, so that the corpus stays a
// regression test in every build; first checks that the dictionary holds every name of the
// language, so that the fuzzer keeps reaching each operation.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "formula/language.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The quoted tokens of a libFuzzer dictionary, one `name="token"` a line.
std::set<std::string> DictionaryTokens(const std::filesystem::path& path) {
    std::set<std::string> tokens;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const auto open = line.find('"'), close = line.rfind('"');
        if (open != std::string::npos && close > open) tokens.insert(line.substr(open + 1, close - open - 1));
    }
    return tokens;
}

bool DictionaryCoversTheLanguage(const std::filesystem::path& path) {
    const std::set<std::string> tokens = DictionaryTokens(path);
    std::vector<std::string> missing;
    const auto need = [&](const std::string& token) {
        if (!tokens.contains(token)) missing.push_back(token);
    };
    for (const TOperation& op : Operations) need(IsFunctionRow(op) ? std::string(op.Name) + "(" : std::string(op.Name));
    need(std::string(PiName));
    for (const char v : VariableNames) need(std::string(1, v));
    for (const std::string& token : missing) std::fprintf(stderr, "dictionary lacks \"%s\"\n", token.c_str());
    return missing.empty();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CORPUS-FOLDER DICTIONARY\n", argv[0]);
        return 2;
    }
    if (!DictionaryCoversTheLanguage(argv[2])) return 1;
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
        if (!entry.is_regular_file()) continue;
        const std::string data = ReadFile(entry.path());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
        ++inputs;
    }
    std::printf("%d inputs replayed\n", inputs);
    return inputs > 0 ? 0 : 1;
}
