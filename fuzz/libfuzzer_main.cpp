// libFuzzer entry for one target, chosen at compile time with
// -DPLUMEO_FUZZ_TARGET=fuzzImage|fuzzPng|fuzzExif.
#include "FuzzTargets.h"

#include <QGuiApplication>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = (qputenv("QT_QPA_PLATFORM", "offscreen"), new QGuiApplication(argc, argv));
    (void)app;
    return PLUMEO_FUZZ_TARGET(data, size);
}
