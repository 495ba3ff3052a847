// Test entry for the platform's widget tests: a QApplication on the offscreen platform, Qt's test
// mode for standard paths, the log silenced (LogCapture still sees every line).
#include <gtest/gtest.h>
#include <QApplication>
#include <QLoggingCategory>
#include <QStandardPaths>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("PlumeoTests"));
    QLoggingCategory::setFilterRules(QStringLiteral("plumeo.info=false"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
