// The shipped window program started the way users start it: its --version,
// and its line about a missing Chinese font.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "buildinfo/build_info.hpp"
#include "chinese_font_check.hpp"
#include "qt_test_support.hpp"

namespace dm::qt::test {
namespace {

constexpr int generousMs = 60'000;
const QString fontLineMark = QStringLiteral("install the package fonts-noto-cjk");

TEST(ProgramStart, VersionPrintsTheBuildAndEndsBeforeAnyWindowExists) {
    QProcess program;
    // No display and no platform: had it made the application, it would
    // fail for want of one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        environment.remove(QString::fromLatin1(name));
    }
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(DM_WINDOW_PROGRAM), {QStringLiteral("--version")});
    ASSERT_TRUE(program.waitForFinished(generousMs));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(program.readAllStandardOutput().toStdString(),
              "dualmaster " + buildinfo::versionLine() + "\n");
    EXPECT_EQ(program.readAllStandardError().toStdString(), "");
}

// A font set of fontconfig's own, for the program alone.
QString writeFontConfig(const QTemporaryDir& folder, const QString& fontFolder) {
    QString path = folder.filePath(QStringLiteral("fonts.conf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return {};
    }
    file.write(QStringLiteral("<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>%1</dir>\n"
                              "  <cachedir>%2</cachedir>\n</fontconfig>\n")
                   .arg(fontFolder, folder.filePath(QStringLiteral("cache")))
                   .toUtf8());
    return path;
}

// What a plain Debian has: no font at all, or Latin faces only.
TEST(ProgramStart, WithoutAChineseFontItSaysSoOnceAndNamesThePackages) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("no-fonts")));
    QStringList fontFolders{folder.filePath(QStringLiteral("no-fonts"))};
    if (QDir(QStringLiteral("/usr/share/fonts/truetype/dejavu")).exists()) {
        fontFolders << QStringLiteral("/usr/share/fonts/truetype/dejavu");
    }
    for (const QString& fontFolder : fontFolders) {
        SCOPED_TRACE(fontFolder.toStdString());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("FONTCONFIG_FILE"), writeFontConfig(folder, fontFolder));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.path());
        environment.insert(QStringLiteral("DUALMASTER_CLAIMS"), folder.path() + "/claims");
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setReadChannel(QProcess::StandardError);
        program.start(QStringLiteral(DM_WINDOW_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted(generousMs));
        QString errors;
        while (!errors.contains(fontLineMark) && program.waitForReadyRead(generousMs)) {
            errors += QString::fromUtf8(program.readAllStandardError());
        }
        // The window is up and stays up: the line is a warning, nothing more.
        EXPECT_EQ(program.state(), QProcess::Running);
        program.terminate();
        ASSERT_TRUE(program.waitForFinished(generousMs));
        errors += QString::fromUtf8(program.readAllStandardError());
        EXPECT_EQ(errors.count(fontLineMark), 1) << errors.toStdString();
        EXPECT_TRUE(errors.contains(QStringLiteral("fonts-wqy-microhei or fonts-wqy-zenhei")));
    }
}

// The machine's own fonts (scripts/install-deps.sh gui brings one) draw
// every character of the window, so the program says nothing.
TEST(ChineseFontCheck, TheInstalledFontsDrawEveryCharacterOfTheWindow) {
    application();
    EXPECT_EQ(charactersWithoutGlyph().toStdString(), "");
}

}  // namespace
}  // namespace dm::qt::test
