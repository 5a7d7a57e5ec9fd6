// Built with formula/ on the software extended type into a library that shows only this.
#include "soft/formula_probe.hpp"

#ifndef VESKORAD_SOFT_FLAGS
#error "the probe is the software type's build"
#endif

extern "C" __attribute__((visibility("default"))) void SoftProbeFormula(const char* text, const TProbeSample* samples,
                                                                         int count, TProbeOutcome* out) {
    ProbeFormula(text, samples, count, out);
}

extern "C" __attribute__((visibility("default"))) void SoftProbeFunction(TProbeFunction function,
                                                                          const TSoftExtended* operands, int count,
                                                                          TSoftExtended* out) {
    ProbeFunction(function, operands, count, out);
}
