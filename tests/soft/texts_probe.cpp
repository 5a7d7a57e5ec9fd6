// Built with formula/, view/ and plot/ on the software extended type into a library that shows only this.
#include "soft/texts_probe.hpp"

#ifndef VESKORAD_SOFT_FLAGS
#error "the probe is the software type's build"
#endif

extern "C" __attribute__((visibility("default"))) void SoftProbeTexts(const TTextsCase* cases, int count,
                                                                       TTextsOutcome* out) {
    for (int k = 0; k < count; ++k) ProbeTextsCase(cases[k], out[k]);
}
