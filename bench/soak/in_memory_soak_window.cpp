/*
 * Drives the window's logic inside the bench's own process. Events of the in-memory window pass
 * through one handler into the logic, which is built on that same window, the ports under the link
 * folder and a claims folder beneath it. Filling in, clicking and reading back all go through the
 * window, never straight to the logic; only the connection state is asked of the logic itself.
 */
#include "in_memory_soak_window.hpp"
#include "window/parameter_controls.hpp"

namespace dm::soak {

InMemorySoakWindow::InMemorySoakWindow(const std::filesystem::path& linkFolder)
    : channel_(linkFolder), ports_(linkFolder), claims_(linkFolder / "claims") {
    logic_ = std::make_unique<MainWindowLogic>(Platform{
        .window = window_,
        .ports = ports_,
        .link = {.channel = channel_, .pump = pump_, .counter = counter_, .claims = claims_}});
    // The handler dereferences logic_, so the logic has to exist before the window can deliver an
    // event; create() therefore comes last.
    window_.setEventHandler([this](WindowEvent event, std::optional<Control> control) {
        logic_->handle(event, control);
    });
    window_.create();
}

// Members are destroyed after this body, so an event raised by destroy() still finds logic_ alive.
InMemorySoakWindow::~InMemorySoakWindow() { window_.destroy(); }

bool InMemorySoakWindow::connect(std::int32_t comNumber) {
    const auto& items = window_.state(Control::串口号组合框).items;
    for (std::size_t index = 0; index < items.size(); ++index) {
        // The port number is matched against the item's second part, while choose() takes the
        // item's index.
        if (items[index].second == comNumber) {
            window_.choose(Control::串口号组合框, static_cast<std::int32_t>(index));
        }
    }
    window_.click(Control::连接按钮);
    return healthy();
}

void InMemorySoakWindow::show(const Values& values) {
    for (std::size_t box = 0; box < comboFieldCount; ++box) {
        window_.choose(parameterControls[box], values.selections[box]);
    }
    window_.userEdit(Control::超时时间编辑框, values.timeout);
    window_.userEdit(Control::轮询间隔编辑框, values.pollInterval);
}

Values InMemorySoakWindow::shown() const {
    Values values;
    for (std::size_t box = 0; box < comboFieldCount; ++box) {
        values.selections[box] = window_.state(parameterControls[box]).selected;
    }
    values.timeout = window_.state(Control::超时时间编辑框).text;
    values.pollInterval = window_.state(Control::轮询间隔编辑框).text;
    return values;
}

bool InMemorySoakWindow::healthy() const {
    return logic_->isConnected() && window_.messages().empty();
}

}  // namespace dm::soak
