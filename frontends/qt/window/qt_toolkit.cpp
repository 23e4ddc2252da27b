#include "qt_toolkit.hpp"

#include <QDir>
#include <QIcon>
#include <QTimer>

namespace dm::qt {
namespace {

// The application icon, every size the build rendered into the resources.
QIcon applicationIcon() {
    QIcon icon;
    const QDir folder(QStringLiteral(":/icons"));
    for (const QString& name : folder.entryList({QStringLiteral("dualmaster-*.png")})) {
        icon.addFile(folder.filePath(name));
    }
    return icon;
}

}  // namespace

QtToolkit::QtToolkit(int& argc, char** argv)
    : argc_(argc),
      argv_(argv),
      portLinkFolder_(posix::trustedPortLinkFolder().folder),
      claims_(&posix::defaultClaimFolder) {}

QtToolkit::QtToolkit(int& argc, char** argv,
                     const std::optional<std::filesystem::path>& portLinkFolder,
                     std::optional<std::filesystem::path> claimFolder)
    : argc_(argc),
      argv_(argv),
      portLinkFolder_(posix::openedLinkFolder(portLinkFolder)),
      claims_(std::move(claimFolder)) {}

QtToolkit::~QtToolkit() {
    // The widgets before the application that they need.
    window_.reset();
}

void QtToolkit::initialise() {
    if (!QApplication::instance()) {
        ownApplication_ = std::make_unique<QApplication>(argc_, argv_);
    }
    // The end of the main window ends the run, at the moment the window
    // chooses (see QtMainWindow), not whenever Qt sees no visible window.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(applicationIcon());
    // Created on the window thread, which their events belong to.
    pump_ = std::make_unique<QtEventPump>();
    channel_ = std::make_unique<QtSerialChannel>(portLinkFolder_);
    ports_ = std::make_unique<PosixPortEnumerator>(portLinkFolder_);
    operations_.portToolTip = [this](std::int32_t comNumber) {
        const auto device = ports_->devicePathOf(comNumber);
        return device ? QString::fromStdString(*device) : QString();
    };
}

Platform QtToolkit::platform() {
    return Platform{
        .window = operations_,
        .ports = *ports_,
        .link = {.channel = *channel_, .pump = *pump_, .counter = counter_, .claims = claims_}};
}

bool QtToolkit::loadWindow(WindowEventSink events) {
    window_ = std::make_unique<QtMainWindow>(std::move(events));
    window_->controlsGone = [this] { windowGone(); };
    window_->finished = [] { QCoreApplication::exit(0); };
    operations_.attach(window_.get());
    window_->raiseEvent(WindowEvent::created);
    if (window_->closed()) {
        return true;
    }
    window_->showCentred();
    if (whenShown) {
        QTimer::singleShot(0, window_.get(), [this] { whenShown(*window_); });
    }
    return true;
}

void QtToolkit::windowGone() {
    operations_.detach();
    // The port closes with the window's serial port component, sending nothing.
    channel_->close();
}

void QtToolkit::runMessageLoop() {
    if (window_ && !window_->closed()) {
        QApplication::exec();
    }
    window_.reset();
}

}  // namespace dm::qt
