#pragma once

#include <functional>

#include "link/reply_assembler.hpp"
#include "serial/serial_channel.hpp"
#include "support/event_pump.hpp"
#include "support/text.hpp"
#include "window/controls.hpp"
#include "window/window_operations.hpp"

namespace dm {

// The link to the instrument and every exchange with it: the connect toggle
// with its three-stage handshake, the disconnect, and the three operations
// read, write and free send. Runs on the window thread, inside click
// handlers; every pause pumps the window's events, so bytes, the port list
// and the numeric boxes' guards run nested inside the waits.
//
// Closing the window during a wait ends the running operation right after
// that wait: it touches no control and sends nothing more.
class LinkController {
public:
    // handshake's results
    static constexpr int handshakeSucceeded = 0;
    static constexpr int handshakeNotInSettingMode = 1;
    static constexpr int handshakeNoReply = 2;

    static constexpr int reopenPauseMilliseconds = 200;
    static constexpr int pollMilliseconds = 20;
    static constexpr int pollLimit = 100;

    // Runs with the text of 接收数据文本框 once a reply has arrived.
    using ReplyHandler = std::function<void(const Text& reply)>;

    LinkController(WindowOperations& window, EventPump& pump, SerialChannel& channel,
                   ReplyAssembler& assembler);

    // Click handlers.
    void onConnectClicked();
    void readParameters();
    void writeParameters();
    void sendFreeText();

    void connectDevice();
    int handshake();
    void disconnectDevice();
    void ensureConnected();

    // Back to the disconnected state: markDisconnected only closes the port
    // and resets the connect button; resetLink is the full return to rest.
    void markDisconnected();
    void resetLink();

    void disableButtons();
    void enableButtons();

    // Close, wait 200 ms, open with the channel's current settings.
    bool reopenPort();
    void sendCommand(const Text& command);
    // Up to 100 polls of 20 ms; the handler runs in the poll that finds a
    // reply. Whether one came is replyArrived afterwards.
    void awaitReply(const ReplyHandler& handler);

    bool isConnected() const { return isConnected_; }
    // The window's creation starts the run disconnected.
    void clearConnected() { isConnected_ = false; }

private:
    enum class Reopen { opened, failed, windowGone };

    // reopenPort with the failure reaction every exchange shares: the message
    // and markDisconnected, after which the exchange goes on regardless.
    Reopen reopenForExchange();
    // The start shared by the three operations; false: the operation ends here.
    bool beginOperation(Control button, TextView runningCaption);
    // The ending shared by read and write.
    void finishExchange(Control button, TextView restCaption);
    // A connect that failed: the caption already reads "连接" while the
    // message is up, and the buttons come back only after it is answered.
    void failConnect(TextView message);

    bool windowGone() const { return !window_.windowExists(); }
    // false: the window went away during the wait.
    bool pause(int milliseconds);

    WindowOperations& window_;
    EventPump& pump_;
    SerialChannel& channel_;
    ReplyAssembler& assembler_;
    bool isConnected_ = false;
};

}  // namespace dm
