#include "window/program_main.hpp"

#include <memory>

namespace dm {

int programMain(Toolkit& toolkit) {
    toolkit.initialise();
    // The logic holds the reply assembler's storage: it exists before the
    // window and is released only once the message loop has ended.
    auto logic = std::make_shared<MainWindowLogic>(toolkit.platform());
    // The toolkit may keep the sink beyond the run; a late event then finds
    // no logic instead of a released one.
    const std::weak_ptr<MainWindowLogic> target = logic;
    const bool loaded =
        toolkit.loadWindow([target](WindowEvent event, std::optional<Control> control) {
            if (const auto running = target.lock()) {
                running->handle(event, control);
            }
        });
    if (!loaded) {
        return 1;
    }
    toolkit.runMessageLoop();
    logic.reset();
    return 0;
}

}  // namespace dm
