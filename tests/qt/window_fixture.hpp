// The window, shown on the offscreen platform, and what its tests do to it
// as a user would.
#pragma once

#include <gtest/gtest.h>

#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTextDocumentFragment>

#include <chrono>
#include <functional>
#include <memory>

#include "platform/platform.hpp"
#include "support.hpp"
#include "ui/qt/frm_main.hpp"
#include "ui/qt/message_box.hpp"

namespace doravel::ui {

inline QString q(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

inline QStringList q(const std::vector<std::string>& texts) {
    QStringList result;
    for (const std::string& text : texts) result << q(text);
    return result;
}

// What a tooltip reads, markup rendered.
inline QString read_tip(const QString& tooltip) { return QTextDocumentFragment::fromHtml(tooltip).toPlainText(); }

// Waits as test::wait_until does, the window's loop running between looks.
[[nodiscard]] inline ::testing::AssertionResult wait_until(const std::function<bool()>& done,
                                                           std::chrono::milliseconds deadline) {
    return test::wait_until(done, deadline, [] { QTest::qWait(5); });
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        MessageBox::recordInsteadOfShowing(true);
        ASSERT_EQ(platform::set_working_folder(start.path()), "");
        test::write_file(start / "started-here.txt", "x");
        window = std::make_unique<frmMain>(own.path().string(), nullptr);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_NO_FATAL_FAILURE(settle());
    }
    void TearDown() override {
        MessageBox::takeAsked();
        MessageBox::recordInsteadOfShowing(false);
    }

    template <typename T>
    T* control(const char* name) {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QListView* actions() { return control<QListView>("lstAction"); }
    QListView* files() { return control<QListView>("lstFile"); }
    QPushButton* button(const char* name) { return control<QPushButton>(name); }

    static QStringList rows(QListView* view) {
        QStringList texts;
        for (int row = 0; row < view->model()->rowCount(); ++row)
            texts << view->model()->index(row, 0).data().toString();
        return texts;
    }
    // Waits, as a user does, until the document list shows what was read.
    void settle() {
        ASSERT_TRUE(wait_until([this] { return !window->launcher().lstFile.reading(); }, std::chrono::seconds(10)))
            << "the document list is still reading";
    }
    // A folder filled a moment before it was read has a stamp that changes
    // once more when it ages: the one re-read that may bring is over.
    void settleStamp() {
        QTest::qWait(500);
        settle();
    }
    void click(QListView* view, const QString& text) {
        const int row = rows(view).indexOf(text);
        ASSERT_GE(row, 0) << text.toStdString();
        const QModelIndex index = view->model()->index(row, 0);
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        ASSERT_NO_FATAL_FAILURE(settle());
    }
    void press(QPushButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_NO_FATAL_FAILURE(settle());
    }
    static bool nothingChosen(QListView* view) {
        return !view->selectionModel()->hasSelection() && !view->currentIndex().isValid();
    }
    std::vector<std::pair<QString, QString>> asked() {
        std::vector<std::pair<QString, QString>> result;
        for (const auto& box : MessageBox::takeAsked()) result.emplace_back(box.caption, box.text);
        return result;
    }

    test::DocumentTree tree;
    test::TempDir own;
    test::TempDir start;
    std::unique_ptr<frmMain> window;
};

}  // namespace doravel::ui
