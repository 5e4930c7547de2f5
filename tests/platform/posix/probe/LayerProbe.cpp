// A small library for the tests of module loading and resources: one
// exported function, and resources (strings and an icon) of its own.
#if defined(_WIN32)
#define PROBE_EXPORT __declspec(dllexport)
#else
#define PROBE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" PROBE_EXPORT int LayerProbeAnswer() { return 42; }
