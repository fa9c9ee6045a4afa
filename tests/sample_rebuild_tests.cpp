// The committed sample listing is what sample/build.sh makes of the sources.
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(SampleBuild, RebuildingFromTheSourcesGivesTheCommittedListing) {
    // Skips rather than fails when any tool the build needs is not found on the PATH.
    for (const char *tool : {"bash", "clang", "riscv64-unknown-elf-as", "riscv64-unknown-elf-ld",
                             "riscv64-unknown-elf-objdump"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString rebuilt = dir.filePath(QStringLiteral("ball.lst"));
    QProcess build;
    // The script gets the output path as its only argument, so the rebuilt listing lands in the
    // temporary directory and the committed file is left untouched.
    build.start(QStringLiteral("bash"), {QStringLiteral(TARNWICK_SAMPLE_DIR "/build.sh"), rebuilt});
    // Fails on a two-minute timeout or if bash never starts.
    ASSERT_TRUE(build.waitForFinished(120000));
    ASSERT_EQ(build.exitCode(), 0) << build.readAllStandardError().toStdString();

    QFile fresh(rebuilt), committed(QStringLiteral(TARNWICK_SAMPLE_LISTING));
    ASSERT_TRUE(fresh.open(QIODevice::ReadOnly));
    ASSERT_TRUE(committed.open(QIODevice::ReadOnly));
    // Compared line by line, so that a difference names its line.
    const QList<QByteArray> want = committed.readAll().split('\n'),
                            got = fresh.readAll().split('\n');
    // Stops at the shorter list so neither index overruns; a length difference is left to the
    // check below.
    for (qsizetype i = 0; i < std::min(want.size(), got.size()); ++i)
        ASSERT_EQ(got[i].toStdString(), want[i].toStdString()) << "line " << i + 1;
    // A rebuilt listing with one extra trailing line passes the loop and fails only here.
    EXPECT_EQ(got.size(), want.size());
}
