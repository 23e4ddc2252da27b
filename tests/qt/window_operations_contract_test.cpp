// The window operations' rules on the Qt window, over its real widgets.
#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <utility>

#include "qt_test_support.hpp"
#include "window_operations_contract.hpp"

namespace dm::qt::test {
namespace {

class QtHarness final : public testkit::WindowHarness {
public:
    QtHarness() {
        application();
        window_ = std::make_unique<QtMainWindow>(
            [this](WindowEvent event, std::optional<Control> control) { record(event, control); });
        window_->controlsGone = [this] { ops_.detach(); };
        ops_.attach(window_.get());
        QObject::connect(&messageWatch_, &QTimer::timeout, &messageWatch_,
                         [this] { answerMessageIfUp(); });
    }
    ~QtHarness() override { window_->close(); }
    QtHarness(const QtHarness&) = delete;
    QtHarness& operator=(const QtHarness&) = delete;

    WindowOperations& operations() override { return ops_; }
    // A queued call, as the serial channel's bytes come.
    void post(std::function<void()> call) override {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call),
                                  Qt::QueuedConnection);
    }
    void runPosted() override {
        auto ran = std::make_shared<bool>(false);
        post([ran] { *ran = true; });
        const QDeadlineTimer limit(10000);
        while (!*ran && !limit.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        EXPECT_TRUE(*ran);
    }
    void answerNextMessage(std::function<void()> whileUp) override {
        whileUp_ = std::move(whileUp);
        messageWatch_.start(5);  // ticks only inside the box's own event loop
    }
    int messagesShown() const override { return shown_; }
    void destroy() override { window_->close(); }

private:
    // The answer is queued behind whatever `whileUp` posted, so that it is
    // handled while the box is still up.
    void answerMessageIfUp() {
        QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            return;
        }
        messageWatch_.stop();
        ++shown_;
        if (whileUp_) {
            whileUp_();
        }
        post([box] {
            if (box) {
                box->buttons().first()->click();
            }
        });
    }

    std::unique_ptr<QtMainWindow> window_;
    QtWindowOperations ops_;
    QTimer messageWatch_;
    std::function<void()> whileUp_;
    int shown_ = 0;
};

}  // namespace
}  // namespace dm::qt::test

namespace dm::testkit {
INSTANTIATE_TYPED_TEST_SUITE_P(Qt, WindowOperationsContract, qt::test::QtHarness);
}  // namespace dm::testkit
