#pragma once

#include <cstdint>
#include <string_view>

// The engine's side of the page: what the Worker's JavaScript
// (engine_library.js) does for the wasm. The page's main thread owns the DOM
// and the serial ports; the engine reaches it by messages, and the page's
// events come back through a shared ring that the engine can wait on while a
// handler is inside a wait, as a native window's handlers are.
namespace dm::web {

// One event from the page, as the ring carries it.
enum class PageEvent : std::int32_t {
    clicked = 1,
    textEdited = 2,       // the user changed an edit box; payload: its UTF-8 text
    listDropping = 3,     // the user opened a combo box's list
    itemChosen = 4,       // value: the index the user chose
    checkToggled = 5,     // value: 1 checked
    messageAnswered = 6,  // the message box was closed by its button
    bytesReceived = 7,    // payload: the bytes
    openAnswered = 8,     // value: 0 opened, else 1 + the error's kind; payload: the browser's text
    portsChanged = 9,     // payload: "number\tname\n" for each granted port
    lineLost = 10,        // payload: the browser's text
    pageClosing = 11,
};

// Sends one message (a JSON object) to the page.
void tellPage(std::string_view json);

// Waits up to `timeoutMs` (negative: no limit) for events from the page and
// delivers every one that has arrived to dispatchPageEvent. Whether any came.
bool waitForPage(double timeoutMs);

// Implemented by the engine: one event from the page.
void dispatchPageEvent(PageEvent event, std::int32_t control, std::int32_t value,
                       std::string_view payload);

}  // namespace dm::web
