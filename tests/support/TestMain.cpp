// Test entry: a QGuiApplication on the offscreen platform (so pixel and font code work headless),
// Qt's test mode for standard paths (tests never touch the user's folders), the processing log
// silenced (LogCapture still sees every line).
#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QStandardPaths>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("PlumeoTests"));
    QLoggingCategory::setFilterRules(QStringLiteral("plumeo.info=false"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
