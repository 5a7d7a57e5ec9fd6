#include "plot/examples.hpp"

#include <vector>

namespace {

std::vector<TExample> MakeExamples() {
    std::vector<TExample> examples;
    examples.push_back({"torus", "Torus", "the default ring, the lower half of a torus", TPanelTexts{}});
    return examples;
}

}  // namespace

std::span<const TExample> Examples() {
    static const std::vector<TExample> examples = MakeExamples();
    return examples;
}

const TExample* FindExample(std::string_view name) {
    for (const TExample& e : Examples())
        if (e.Name == name) return &e;
    return nullptr;
}
