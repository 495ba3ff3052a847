// Test entry: a QGuiApplication on the offscreen platform (so pixel and font code work headless),
// Qt's test mode for standard paths (tests never touch the user's folders), the processing log
// silenced (LogCapture still sees every line).
//
// The pixel tests are registered once per build of the kernels, with PLUMEO_CPU naming it (see
// tests/CMakeLists.txt). Under PLUMEO_CPU a test says which kernels it runs, or, when the processor
// lacks them, says so and exits with kSkipped (the tests' SKIP_RETURN_CODE).
#include "platform/CpuFeatures.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr int kSkipped = 77;
}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("PlumeoTests"));
    QLoggingCategory::setFilterRules(QStringLiteral("plumeo.info=false"));
    ::testing::InitGoogleTest(&argc, argv);
    if (const char* asked = std::getenv("PLUMEO_CPU"); asked && !GTEST_FLAG_GET(list_tests)) {
        using namespace CpuFeatures;
        Level wanted;
        if (!parse(asked, &wanted)) {
            std::printf("PLUMEO_CPU=%s names no build of the kernels\n", asked);
            return 1;
        }
        if (detected() < wanted) {
            std::printf("Skipped: PLUMEO_CPU=%s, but this processor has only %s\n", asked, name(detected()));
            return kSkipped;
        }
        std::printf("Pixel kernels: %s (PLUMEO_CPU=%s; this processor: %s)\n", name(kernelLevel()), asked,
                    name(detected()));
    }
    return RUN_ALL_TESTS();
}
