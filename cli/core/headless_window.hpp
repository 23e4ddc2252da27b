#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "window/controls.hpp"
#include "window/window_operations.hpp"

namespace dm::cli {

// The main window without a screen: the controls of the layout table held in
// memory, for a program that drives the window's logic from a command line.
// It keeps every rule of WindowOperations (setText raises text-changed once,
// so the numeric boxes' range guard runs), and tells its owner what the logic
// shows: each message box, each command put in 发送数据文本框 and each reply
// put in 接收数据文本框.
//
// It counts as closed once `closeRequest` is set (Ctrl+C): the logic then ends
// the operation under way right after its current wait, sending nothing more.
class HeadlessWindow final : public WindowOperations {
public:
    using EventSink = std::function<void(WindowEvent, std::optional<Control>)>;
    using TextSink = std::function<void(const Text&)>;

    explicit HeadlessWindow(const std::atomic<bool>& closeRequest);

    void setEventSink(EventSink sink) { events_ = std::move(sink); }
    void onMessage(TextSink sink) { message_ = std::move(sink); }
    void onCommandShown(TextSink sink) { commandShown_ = std::move(sink); }
    void onReplyShown(TextSink sink) { replyShown_ = std::move(sink); }

    // created, and later aboutToBeDestroyed, as a window's life raises them.
    void create();
    void destroy();

    // What a user does: a click on an enabled button, a confirmed choice in a
    // list (after the list's drop-down event).
    bool click(Control button);
    void dropDown(Control box);
    bool choose(Control box, std::int32_t index);

    std::int32_t itemCount(Control box) const;
    // Replies shown in 接收数据文本框 so far (empty texts not counted).
    std::uint64_t repliesShown() const { return repliesShown_; }

    void setText(Control box, const Text& text) override;
    Text getText(Control box) const override;
    void setCaption(Control button, const Text& caption) override;
    void setEnabled(Control control, bool enabled) override;
    void selectItem(Control box, std::int32_t index) override;
    std::int32_t selectedIndex(Control box) const override;
    Text itemText(Control box, std::int32_t index) const override;
    std::int32_t itemValue(Control box, std::int32_t index) const override;
    void clearItems(Control box) override;
    std::int32_t addItem(Control box, const Text& text, std::int32_t value) override;
    void showMessage(const Text& text) override;
    bool windowExists() const override;

private:
    struct ControlState {
        Text text;
        bool enabled = true;
        std::vector<std::pair<Text, std::int32_t>> items;
        std::int32_t selected = -1;
    };

    const ControlState& state(Control control) const { return controls_[indexOf(control)]; }
    ControlState& state(Control control) { return controls_[indexOf(control)]; }
    void raise(WindowEvent event, std::optional<Control> control = std::nullopt);

    const std::atomic<bool>& closeRequest_;
    std::atomic<bool> exists_{false};
    std::vector<ControlState> controls_;
    EventSink events_;
    TextSink message_;
    TextSink commandShown_;
    TextSink replyShown_;
    std::uint64_t repliesShown_ = 0;
};

}  // namespace dm::cli
