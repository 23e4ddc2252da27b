// The whole program against the virtual instrument, driven by simulated
// clicks and typing: connect, read, change, write, read back, disconnect; and
// the window closed while an exchange waits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "qt_test_support.hpp"
#include "qt_toolkit.hpp"
#include "support/literals.hpp"

namespace dm::qt::test {
namespace {

constexpr int instrumentCom = 7;

qsizetype countStartingWith(const QStringList& commands, const QString& head) {
    return std::count_if(commands.begin(), commands.end(),
                         [&](const QString& command) { return command.startsWith(head); });
}

// The virtual instrument on a link folder of the test's own, as COM7, always
// in its setting mode. Its log on standard error lists what it received.
class VirtualInstrument {
public:
    explicit VirtualInstrument(const QString& linkFolder) {
        process_.start(DM_INSTRUMENT_PATH, {"--setting-window", "0", "--link-dir", linkFolder,
                                            "--com", QString::number(instrumentCom)});
        QByteArray output;
        while (!ready_ && process_.waitForReadyRead(30000)) {
            output += process_.readAllStandardOutput();
            ready_ = output.contains("ready\n");
        }
        for (const QByteArray& line : output.split('\n')) {
            if (line.startsWith("pty: ")) {
                terminal_ = line.mid(5);
            }
        }
    }
    ~VirtualInstrument() {
        resume();
        process_.terminate();
        process_.waitForFinished(5000);
    }
    bool ready() const { return ready_; }
    // Stops answering (the process is stopped) until resume().
    void pause() { ::kill(static_cast<pid_t>(process_.processId()), SIGSTOP); }
    void resume() { ::kill(static_cast<pid_t>(process_.processId()), SIGCONT); }
    // Every command the program sent, once the program has ended: a marker
    // line written to the terminal now comes behind all of them, so once the
    // instrument has logged it, it has logged them too.
    QStringList receivedAfterTheProgram() {
        const int terminal = ::open(terminal_.constData(), O_WRONLY | O_NOCTTY);
        [[maybe_unused]] const auto written = ::write(terminal, marker, sizeof marker - 1);
        ::close(terminal);
        const QDeadlineTimer deadline(30000);
        QStringList commands = received();
        while (!commands.contains(markerAsLogged) && !deadline.hasExpired()) {
            QTest::qWait(20);
            commands = received();
        }
        EXPECT_TRUE(commands.contains(markerAsLogged)) << log_.toStdString();
        commands.removeAll(markerAsLogged);
        return commands;
    }

private:
    QStringList received() {
        log_ += process_.readAllStandardError();
        QStringList commands;
        for (const QByteArray& line : log_.split('\n')) {
            const qsizetype start = line.indexOf("received \"");
            if (start >= 0) {
                commands << QString::fromUtf8(
                    line.mid(start + 10, line.indexOf('"', start + 10) - start - 10));
            }
        }
        return commands;
    }

    static constexpr char marker[] = "end of the test's session\r\n";
    const QString markerAsLogged = "end of the test's session\\r\\n";

    QProcess process_;
    QByteArray terminal_;
    QByteArray log_;
    bool ready_ = false;
};

class Session : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(links.isValid());
        ASSERT_TRUE(instrument.ready());
        // A message box is answered at once and noted, so that a failure
        // shows as a test failure rather than a wait for ever.
        QObject::connect(&messageWatch, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                messages << box->text();
                box->buttons().first()->click();
            }
        });
        messageWatch.start(50);
    }

    // Runs the program; `user` acts once the window is shown and closes it.
    int run(std::function<void(QtMainWindow&)> user) {
        toolkit.whenShown = std::move(user);
        return programMain(toolkit);
    }

    template <typename Widget>
    Widget* at(Control control) {
        return toolkit.window()->controlAs<Widget>(control);
    }
    QString text(Control box) { return at<QLineEdit>(box)->text(); }
    QString caption(Control button) { return at<QPushButton>(button)->text(); }
    QString shown(Control box) { return at<QComboBox>(box)->currentText(); }

    void click(Control button) { QTest::mouseClick(at<QPushButton>(button), Qt::LeftButton); }
    // Opens the list with the mouse and clicks the entry.
    void choose(Control box, const QString& entry) {
        auto* combo = at<QComboBox>(box);
        QTest::mouseClick(combo, Qt::LeftButton);
        QAbstractItemView* list = combo->view();
        ASSERT_TRUE(list->isVisible());
        // The list ignores a release that follows its opening press sooner
        // than a double click would.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        const int row = combo->findText(entry);
        ASSERT_GE(row, 0) << entry.toStdString();
        list->scrollTo(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(row, 0)).center());
    }
    void retype(Control box, const QString& typed) {
        auto* edit = at<QLineEdit>(box);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, typed);
    }

    // The application exists before the instrument's process, whose pipes
    // need the thread's event dispatcher.
    QApplication& app = application();
    QTimer messageWatch;
    QStringList messages;
    QTemporaryDir links;
    VirtualInstrument instrument{links.path()};
    int argc = 1;
    char name[11] = "dualmaster";
    char* argv[2] = {name, nullptr};
    QtToolkit toolkit{argc, argv, links.path().toStdString(),
                      links.path().toStdString() + "/claims"};
};

TEST_F(Session, ConnectReadChangeWriteReadBackDisconnect) {
    const int exitCode = run([&](QtMainWindow& window) {
        // The port list shows the instrument; choose it as the user would.
        choose(Control::串口号组合框, "COM7");
        EXPECT_EQ(shown(Control::串口号组合框), "COM7");

        click(Control::连接按钮);
        EXPECT_EQ(caption(Control::连接按钮), qs(literal::captionDisconnect));
        EXPECT_TRUE(text(Control::版本号编辑框).startsWith("V1.00"));
        EXPECT_EQ(shown(Control::COM1波特率组合框), "9600");
        EXPECT_EQ(shown(Control::COM2校验位组合框), "even");
        EXPECT_EQ(text(Control::超时时间编辑框), "1000");
        EXPECT_EQ(text(Control::轮询间隔编辑框), "200");

        click(Control::读取按钮);
        EXPECT_EQ(caption(Control::读取按钮), qs(literal::captionRead));
        EXPECT_EQ(shown(Control::COM3波特率组合框), "38400");

        choose(Control::COM1波特率组合框, "57600");
        retype(Control::超时时间编辑框, "20000");  // kept at 10000 by the guard
        EXPECT_EQ(text(Control::超时时间编辑框), "10000");
        click(Control::设置按钮);
        EXPECT_EQ(caption(Control::设置按钮), qs(literal::captionWrite));

        // Forget the values on screen, then read them back from the device.
        choose(Control::COM1波特率组合框, "1200");
        retype(Control::超时时间编辑框, "5");
        click(Control::读取按钮);
        EXPECT_EQ(shown(Control::COM1波特率组合框), "57600");
        EXPECT_EQ(text(Control::超时时间编辑框), "10000");

        click(Control::连接按钮);
        EXPECT_EQ(caption(Control::连接按钮), qs(literal::captionConnect));
        window.close();
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
    const QStringList received = instrument.receivedAfterTheProgram();
    ASSERT_FALSE(received.isEmpty());
    EXPECT_TRUE(received.filter("57600,none,19200,even,38400,odd,115200,none,10000,200").size() ==
                1)
        << received.join(" | ").toStdString();
    EXPECT_TRUE(received.last().startsWith("+++@@@AAA=working")) << received.last().toStdString();
}

TEST_F(Session, ClosingTheWindowWhileAReadWaitsEndsTheRunCleanly) {
    const int exitCode = run([&](QtMainWindow& window) {
        choose(Control::串口号组合框, "COM7");
        click(Control::连接按钮);
        ASSERT_EQ(caption(Control::连接按钮), qs(literal::captionDisconnect));
        instrument.pause();
        // The user closes the window while the read waits for its reply:
        // once the read's command has gone out.
        at<QLineEdit>(Control::发送数据文本框)->clear();
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (text(Control::发送数据文本框).startsWith("+++@@@AAA=?")) {
                closer.stop();
                window.close();
            }
        });
        closer.start(10);
        click(Control::读取按钮);
        EXPECT_FALSE(toolkit.operations().windowExists());
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(toolkit.operations().callsAfterDestruction(), 0);
    instrument.resume();
    // The handshake's third stage and the read both ask with "?".
    const auto queries = [](const QStringList& commands) {
        return countStartingWith(commands, "+++@@@AAA=?");
    };
    const QStringList received = instrument.receivedAfterTheProgram();
    // The read's command was the last one: nothing after the close, not the
    // working command either.
    EXPECT_EQ(queries(received), 2) << received.join(" | ").toStdString();
    ASSERT_FALSE(received.isEmpty());
    EXPECT_TRUE(received.last().startsWith("+++@@@AAA=?")) << received.join(" | ").toStdString();
}

}  // namespace
}  // namespace dm::qt::test
