#include "web_window.hpp"

#include <string>

#include "json_string.hpp"
#include "page_link.hpp"
#include "support/gbk.hpp"
#include "support/literals.hpp"
#include "web_event_pump.hpp"
#include "window/layout_table.hpp"

namespace dm::web {

namespace {

std::string number(std::int64_t value) { return std::to_string(value); }

std::string id(Control control) { return number(static_cast<std::int64_t>(indexOf(control))); }

std::string text(TextView gbk) { return jsonString(gbkToUtf8(gbk)); }

std::string kindName(ControlKind kind) {
    switch (kind) {
        case ControlKind::label:
            return "label";
        case ControlKind::editBox:
            return "edit";
        case ControlKind::comboBox:
            return "combo";
        case ControlKind::button:
            return "button";
        case ControlKind::checkBox:
            return "check";
        case ControlKind::groupFrame:
            return "frame";
    }
    return "label";
}

std::string borderName(EditBorder border) {
    switch (border) {
        case EditBorder::none:
            return "none";
        case EditBorder::thin:
            return "thin";
        case EditBorder::sunken3d:
            return "sunken";
    }
    return "none";
}

std::string colour(Colour value) {
    std::string hex = "#000000";
    static constexpr char digits[] = "0123456789abcdef";
    for (int i = 0; i < 6; ++i) {
        hex[static_cast<std::size_t>(6 - i)] = digits[(value >> (4 * i)) & 0xF];
    }
    return hex;
}

std::string describe(const ControlLayout& layout) {
    const Rect& r = layout.geometry;
    std::string json =
        "{\"id\":" + id(layout.control) + ",\"name\":" + jsonString(controlName(layout.control)) +
        ",\"kind\":\"" + kindName(layout.kind) +
        "\",\"parent\":" + (layout.parent ? id(*layout.parent) : std::string("null")) +
        ",\"x\":" + number(r.x) + ",\"y\":" + number(r.y) + ",\"width\":" + number(r.width) +
        ",\"height\":" + number(r.height) + ",\"text\":" + text(layout.text) +
        ",\"visible\":" + (layout.visible ? "true" : "false") +
        ",\"enabled\":" + (layout.enabled ? "true" : "false") +
        ",\"checked\":" + (layout.checked ? "true" : "false") +
        ",\"font\":" + number(layout.fontPixelHeight) + ",\"colour\":\"" +
        colour(layout.textColour) + "\",\"border\":\"" + borderName(layout.border) +
        "\",\"centred\":" + (layout.centred ? "true" : "false") +
        ",\"digits\":" + (layout.digitFilter ? "true" : "false") + "}";
    return json;
}

std::string layoutMessage() {
    const WindowLayout& window = mainWindowLayout();
    std::string json = "{\"op\":\"layout\",\"caption\":" + text(window.caption) +
                       ",\"font\":" + text(window.fontFace) +
                       ",\"width\":" + number(window.outerWidth) +
                       ",\"height\":" + number(window.outerHeight) + ",\"controls\":[";
    bool first = true;
    for (const ControlLayout& layout : mainWindowControls()) {
        json += (first ? "" : ",") + describe(layout);
        first = false;
    }
    return json + "]}";
}

}  // namespace

WebWindow::WebWindow(WebEventPump& pump)
    : pump_(pump), model_([this](Control box) { raise(WindowEvent::textChanged, box); }) {}

void WebWindow::load(WindowEventSink events) {
    events_ = std::move(events);
    exists_ = true;
    tellPage(layoutMessage());
    for (const ControlLayout& layout : mainWindowControls()) {
        if (layout.kind == ControlKind::comboBox) {
            drawItems(layout.control);
        }
    }
    raise(WindowEvent::created, std::nullopt);
    tellPage(R"({"op":"shown"})");
}

void WebWindow::raise(WindowEvent event, std::optional<Control> control) {
    if (events_) {
        events_(event, control);
    }
}

void WebWindow::setText(Control box, const Text& value) {
    if (!exists_) {
        return;
    }
    // The page leaves a box alone that already shows the text, so that the
    // caret stays where the user put it.
    tellPage(R"({"op":"text","id":)" + id(box) + ",\"text\":" + text(value) + "}");
    model_.setText(box, value);
}

Text WebWindow::getText(Control box) const { return exists_ ? model_.getText(box) : Text(); }

void WebWindow::setCaption(Control button, const Text& caption) {
    if (!exists_) {
        return;
    }
    model_.setCaption(button, caption);
    tellPage(R"({"op":"text","id":)" + id(button) + ",\"text\":" + text(caption) + "}");
}

void WebWindow::setEnabled(Control control, bool enabled) {
    if (!exists_) {
        return;
    }
    model_.setEnabled(control, enabled);
    tellPage(R"({"op":"enabled","id":)" + id(control) +
             ",\"enabled\":" + (enabled ? "true" : "false") + "}");
}

void WebWindow::selectItem(Control box, std::int32_t index) {
    if (!exists_) {
        return;
    }
    model_.selectItem(box, index);
    tellPage(R"({"op":"select","id":)" + id(box) +
             ",\"index\":" + number(model_.selectedIndex(box)) + "}");
}

std::int32_t WebWindow::selectedIndex(Control box) const {
    return exists_ ? model_.selectedIndex(box) : -1;
}

Text WebWindow::itemText(Control box, std::int32_t index) const {
    return exists_ ? model_.itemText(box, index) : Text();
}

std::int32_t WebWindow::itemValue(Control box, std::int32_t index) const {
    return exists_ ? model_.itemValue(box, index) : -1;
}

void WebWindow::clearItems(Control box) {
    if (!exists_) {
        return;
    }
    model_.clearItems(box);
    drawItems(box);
}

std::int32_t WebWindow::addItem(Control box, const Text& value, std::int32_t itemValue) {
    if (!exists_) {
        return -1;
    }
    const auto index = model_.addItem(box, value, itemValue);
    drawItems(box);
    return index;
}

void WebWindow::drawItems(Control box) {
    std::string json = R"({"op":"items","id":)" + id(box) + ",\"items\":[";
    const auto& state = model_.state(box);
    for (std::size_t i = 0; i < state.items.size(); ++i) {
        json += (i == 0 ? "" : ",") + text(state.items[i].first);
    }
    tellPage(json + "],\"index\":" + number(state.selected) + "}");
}

void WebWindow::showMessage(const Text& value) {
    if (!exists_) {
        return;
    }
    // Nested boxes (a handler inside this wait may show one) each wait for
    // their own button: the page stacks them.
    const int mine = ++messagesShown_;
    answered_ = false;
    tellPage(R"({"op":"message","caption":)" + text(literal::messageCaption) +
             ",\"text\":" + text(value) + ",\"serial\":" + number(mine) + "}");
    while (!answered_ && exists_) {
        pump_.pumpFor(std::chrono::hours(1), [this] { return answered_ || !exists_; });
    }
    answered_ = false;
}

void WebWindow::userEdited(Control box, const Text& value) {
    if (!exists_ || value == model_.getText(box)) {
        return;
    }
    model_.setText(box, value);
}

void WebWindow::userClicked(Control control) {
    if (exists_ && model_.state(control).enabled) {
        raise(WindowEvent::clicked, control);
    }
}

void WebWindow::userDropping(Control box) {
    if (!exists_) {
        return;
    }
    raise(WindowEvent::listAboutToDropDown, box);
    tellPage(R"({"op":"drop","id":)" + id(box) + "}");
}

void WebWindow::userChose(Control box, std::int32_t index) {
    if (!exists_) {
        return;
    }
    model_.selectItem(box, index);
    raise(WindowEvent::itemChosen, box);
}

void WebWindow::userToggled(Control checkBox, bool checked) {
    if (exists_) {
        model_.setChecked(checkBox, checked);
        raise(WindowEvent::clicked, checkBox);
    }
}

void WebWindow::pageClosing() {
    if (!exists_) {
        return;
    }
    raise(WindowEvent::aboutToBeDestroyed, std::nullopt);
    exists_ = false;
}

}  // namespace dm::web
