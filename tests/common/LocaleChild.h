// Tests under another system locale. Qt reads the system locale once, at start, so such a
// test runs again in a child process of its own test program started under that locale.
//
//   TEST_F(Page, ValuesUnderADecimalComma) {
//       if (!lqtest::InChildUnder("de_DE.UTF-8")) return;
//       ... the test, in the child ...
//   }
#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace lqtest {

inline constexpr const char* kLocaleChildVar = "LQ_LOCALE_CHILD";

// The locale the current test runs under as a child; empty in the parent.
inline QString ChildLocale() { return qEnvironmentVariable(kLocaleChildVar); }

// The end of a child run of the current test: how it ended and what it printed.
struct ChildRun {
    bool finished = false;
    QProcess::ExitStatus status = QProcess::NormalExit;
    int code = -1;
    QString out;
};

// Runs the current test again in a child process of this test program, with `extra`
// environment variables added to this process's.
inline ChildRun RunThisTestInChild(const std::vector<std::pair<QString, QString>>& extra) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    for (const auto& [name, value] : extra) env.insert(name, value);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name())});
    ChildRun run;
    run.finished = child.waitForFinished(90000);
    run.status = child.exitStatus();
    run.code = child.exitCode();
    run.out = QString::fromLocal8Bit(child.readAll());
    return run;
}

// Runs the current test again in a child process under `locale`, with `extra` environment
// variables, and expects it to pass.
inline void RunUnderLocale(const char* locale, const std::vector<std::pair<QString, QString>>& extra = {}) {
    std::vector<std::pair<QString, QString>> vars = {{kLocaleChildVar, locale}};
    for (const char* var : {"LC_ALL", "LC_NUMERIC", "LANG"}) vars.emplace_back(var, locale);
    vars.insert(vars.end(), extra.begin(), extra.end());
    const ChildRun run = RunThisTestInChild(vars);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.code, 0) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("[  PASSED  ] 1 test")) << run.out.toStdString();
}

// True in the child, where the test goes on; in the parent, runs the child under `locale`
// and gives false.
inline bool InChildUnder(const char* locale) {
    if (!ChildLocale().isEmpty()) return true;
    RunUnderLocale(locale);
    return false;
}

}  // namespace lqtest
