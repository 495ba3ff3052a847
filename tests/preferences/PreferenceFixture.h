// Shared by the preference tests: a settings file of its own for every test (the process-wide
// UserDefaults points at it), and a settings screen inside a NavigationStack.
#pragma once

#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/widgets/NavigationStack.h"
#include "preferences/QVRPreferenceTableViewController.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <memory>

class PreferenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("Preferences.plist"));
        UserDefaults::setStandard(std::make_unique<UserDefaults>(path_));
    }
    void TearDown() override { UserDefaults::setStandard(std::make_unique<UserDefaults>()); }

    static void store(const QString& key, const QVariant& value) {
        UserDefaults::standard().setObject(value, key);
    }
    // What a fresh reader of the settings file sees: proves the value was written out.
    QVariant onDisk(const QString& key) const {
        UserDefaults fresh(path_);
        EXPECT_TRUE(fresh.load());
        return fresh.objectForKey(key);
    }

    // A settings screen showing `specifiers`, inside a navigation stack.
    QVRPreferenceTableViewController* showScreen(const QVariantList& specifiers) {
        stack_ = std::make_unique<NavigationStack>();
        auto* screen = new QVRPreferenceTableViewController;
        stack_->pushViewController(screen, false);
        screen->setDataProvider(QVariantMap{{QStringLiteral("PreferenceSpecifiers"), specifiers}});
        stack_->resize(320, 480);
        return screen;
    }
    template <class Cell>
    Cell* cellAt(QVRPreferenceTableViewController* screen, int section, int row) {
        return qobject_cast<Cell*>(
            screen->tableView()->cellForRowAtIndexPath(IndexPath::indexPathForRow(row, section)));
    }

    QTemporaryDir dir_;
    QString path_;
    std::unique_ptr<NavigationStack> stack_;
};

inline QVariantMap group(const QString& title, const QString& footer = {}) {
    QVariantMap g{{QStringLiteral("Type"), QStringLiteral("PSGroupSpecifier")}};
    if (!title.isEmpty()) g.insert(QStringLiteral("Title"), title);
    if (!footer.isEmpty()) g.insert(QStringLiteral("FooterTitle"), footer);
    return g;
}

inline QVariantMap row(const QString& type, const QString& title, const QVariantMap& more = {}) {
    QVariantMap r = more;
    r.insert(QStringLiteral("Type"), type);
    r.insert(QStringLiteral("Title"), title);
    return r;
}
