#pragma once

#include "link/instrument_link.hpp"
#include "link/link_observer.hpp"
#include "support/text.hpp"
#include "window/controls.hpp"
#include "window/window_operations.hpp"

namespace dm {

// The window's side of the link: the connect toggle, the disconnect and the
// three operations read, write and free send, presented in the window's
// controls while the instrument link runs each exchange. It keeps the link's
// state as the user sees it (isConnected, the captions, the four buttons),
// shows every command in 发送数据文本框 and every reply in 接收数据文本框 as
// they happen, and shows the window's messages. Runs on the window thread,
// inside click handlers; every pause pumps the window's events, so bytes, the
// port list and the numeric boxes' guards run nested inside the waits.
//
// Closing the window during a wait ends the running operation right after
// that wait: it touches no control and sends nothing more.
class LinkController final : private LinkObserver {
public:
    LinkController(WindowOperations& window, InstrumentLink& link);
    ~LinkController() override;
    LinkController(const LinkController&) = delete;
    LinkController& operator=(const LinkController&) = delete;

    // Click handlers.
    void onConnectClicked();
    void readParameters();
    void writeParameters();
    void sendFreeText();

    void connectDevice();
    HandshakeOutcome handshake();
    void disconnectDevice();
    void ensureConnected();

    // Back to the disconnected state: markDisconnected only closes the port
    // (letting its claim go) and resets the connect button; resetLink is the
    // full return to rest.
    void markDisconnected();
    void resetLink();

    void disableButtons();
    void enableButtons();

    bool isConnected() const { return isConnected_; }
    // The window's creation starts the run disconnected.
    void clearConnected() { isConnected_ = false; }

private:
    // LinkObserver: each step of an exchange shown as it happens.
    void aboutToSend(const Text& bytes, Outgoing kind) override;
    void replyFramed(const Text& reply) override;
    void reopenFailed(const ChannelError& error) override;
    void versionArrived(const Text& reply) override;
    void parametersArrived(const ParameterRecord& record) override;
    bool stopRequested() const override { return !window_.windowExists(); }

    // The start shared by the three operations, up to the exchange; false:
    // the operation ends here.
    bool beginOperation(Control button, TextView runningCaption);
    // The ending shared by read and write.
    void finishExchange(const ExchangeResult& exchange, Control button, TextView restCaption);
    // A connect that failed: the caption already reads "连接" while the
    // message is up, and the buttons come back only after it is answered.
    void failConnect(TextView message);

    bool windowGone() const { return !window_.windowExists(); }

    WindowOperations& window_;
    InstrumentLink& link_;
    bool isConnected_ = false;
};

}  // namespace dm
