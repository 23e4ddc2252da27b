#include "window/layout_table.hpp"

#include <array>

#include "link/parameter_table.hpp"
#include "support/literals.hpp"

namespace dm {
namespace {

using C = Control;
using K = ControlKind;

// A parameter's list: its vocabulary in order, each entry valued by its
// index, so that the index a reply gives selects the entry of its text.
template <std::size_t N>
constexpr std::array<ListEntry, N> entriesOf(const std::array<TextView, N>& vocabulary) {
    std::array<ListEntry, N> entries{};
    for (std::size_t i = 0; i < N; ++i) {
        entries[i] = {vocabulary[i], static_cast<std::int32_t>(i)};
    }
    return entries;
}

constexpr auto baudEntries = entriesOf(baudVocabulary);
constexpr auto parityEntries = entriesOf(parityVocabulary);

// The window's own description of the port list; the creation handler
// replaces it with the discovered ports before the window is first shown.
constexpr std::array<ListEntry, 9> declaredPortEntries = {{{"COM1", 1},
                                                           {"COM2", 2},
                                                           {"COM3", 3},
                                                           {"COM4", 4},
                                                           {"COM5", 5},
                                                           {"COM6", 6},
                                                           {"COM7", 7},
                                                           {"COM8", 8},
                                                           {"COM9", 9}}};

// An empty parent places the label on the window itself, and its geometry then counts from there.
ControlLayout label(C control, std::optional<C> parent, Rect geometry, TextView text) {
    ControlLayout layout;
    layout.control = control;
    layout.kind = K::label;
    layout.parent = parent;
    layout.geometry = geometry;
    layout.text = text;
    return layout;
}

ControlLayout frame(C control, Rect geometry, bool visible) {
    ControlLayout layout;
    layout.control = control;
    layout.kind = K::groupFrame;
    layout.geometry = geometry;
    layout.visible = visible;
    return layout;
}

ControlLayout button(C control, C parent, Rect geometry, TextView caption) {
    ControlLayout layout;
    layout.control = control;
    layout.kind = K::button;
    layout.parent = parent;
    layout.geometry = geometry;
    layout.text = caption;
    return layout;
}

// Stores only a span, so the entries must outlive the table; the arrays above have static storage.
// The selection stays at -1, nothing chosen, unless the caller sets it.
ControlLayout combo(C control, C parent, Rect geometry, std::span<const ListEntry> entries) {
    ControlLayout layout;
    layout.control = control;
    layout.kind = K::comboBox;
    layout.parent = parent;
    layout.geometry = geometry;
    layout.entries = entries;
    return layout;
}

// Mind the order of the two trailing flags, which the compiler cannot tell apart: centred, then
// digitFilter. The text stays empty, so the box starts blank.
ControlLayout edit(C control, std::optional<C> parent, Rect geometry, EditBorder border,
                   bool centred, bool digitFilter) {
    ControlLayout layout;
    layout.control = control;
    layout.kind = K::editBox;
    layout.parent = parent;
    layout.geometry = geometry;
    layout.border = border;
    layout.centred = centred;
    layout.digitFilter = digitFilter;
    return layout;
}

// Takes and returns a copy, so that it can wrap another helper's result inside the list.
ControlLayout hidden(ControlLayout layout) {
    layout.visible = false;
    return layout;
}

ControlLayout disabled(ControlLayout layout) {
    layout.enabled = false;
    return layout;
}

ControlLayout withFont(ControlLayout layout, int pixelHeight) {
    layout.fontPixelHeight = pixelHeight;
    return layout;
}

// An entry's position must equal its enumerator's value. Too many entries fail to compile, but a
// missing one shifts those after the gap and leaves a default entry at the end, and a swapped pair
// compiles too; layoutOf would then silently return another control's layout.
std::array<ControlLayout, controlCount> buildControls() {
    namespace L = literal;
    const C f1 = C::外形框1;
    const C f2 = C::外形框2;
    const C f7 = C::外形框7;

    ControlLayout hint = withFont(label(C::连接提示, {}, {32, 16, 264, 24}, L::connectHint), 13);
    hint.textColour = pureRed;

    ControlLayout portBox = combo(C::串口号组合框, f2, {80, 18, 88, 32}, declaredPortEntries);
    portBox.initialSelection = 2;  // "COM3"

    ControlLayout lineEndCheck;
    lineEndCheck.control = C::回车换行选择框;
    lineEndCheck.kind = K::checkBox;
    lineEndCheck.parent = f7;
    lineEndCheck.geometry = {352, 20, 96, 24};
    lineEndCheck.text = L::addLineEndCheck;
    lineEndCheck.checked = true;
    lineEndCheck.enabled = false;
    lineEndCheck.fontPixelHeight = 13;

    // Child coordinates count from the frame: COM1波特率组合框 at (152, 16) in 外形框1 at (32, 120) lies at
    // (184, 136) in the window. 外形框7 is hidden, so its children are not seen, yet the link
    // controller still reads and writes their texts. The four hidden COM4 controls are needed as
    // well: parameterControls names the two combo boxes, so reads and writes of the parameters go
    // through them.
    return {{
        hint,
        label(C::版本号标签, {}, {400, 56, 64, 32}, L::versionLabel),
        disabled(edit(C::版本号编辑框, {}, {464, 56, 88, 32}, EditBorder::thin, true, true)),
        frame(C::外形框2, {32, 40, 264, 64}, true),
        frame(C::外形框1, {32, 120, 520, 264}, true),
        frame(C::外形框7, {40, 440, 520, 96}, false),
        label(C::串口号标签, f2, {16, 20, 56, 24}, L::portLabel),
        portBox,
        button(C::连接按钮, f2, {176, 16, 64, 32}, L::captionConnect),
        label(C::COM1波特率标签, f1, {40, 16, 104, 32}, L::com1BaudLabel),
        combo(C::COM1波特率组合框, f1, {152, 16, 88, 32}, baudEntries),
        label(C::COM1校验位标签, f1, {40, 64, 104, 32}, L::com1ParityLabel),
        combo(C::COM1校验位组合框, f1, {152, 64, 88, 32}, parityEntries),
        label(C::COM2波特率标签, f1, {272, 16, 104, 32}, L::com2BaudLabel),
        combo(C::COM2波特率组合框, f1, {384, 16, 88, 32}, baudEntries),
        label(C::COM2校验位标签, f1, {272, 64, 104, 32}, L::com2ParityLabel),
        combo(C::COM2校验位组合框, f1, {384, 64, 88, 32}, parityEntries),
        label(C::COM3波特率标签, f1, {272, 112, 104, 32}, L::com3BaudLabel),
        combo(C::COM3波特率组合框, f1, {384, 112, 88, 32}, baudEntries),
        label(C::COM3校验位标签, f1, {272, 160, 104, 32}, L::com3ParityLabel),
        combo(C::COM3校验位组合框, f1, {384, 160, 88, 32}, parityEntries),
        hidden(label(C::COM4波特率标签, f1, {272, 208, 104, 32}, L::com4BaudLabel)),
        hidden(combo(C::COM4波特率组合框, f1, {384, 208, 88, 32}, baudEntries)),
        hidden(label(C::COM4校验位标签, f1, {272, 256, 104, 32}, L::com4ParityLabel)),
        hidden(combo(C::COM4校验位组合框, f1, {384, 256, 88, 32}, parityEntries)),
        label(C::超时时间标签, f1, {64, 112, 88, 32}, L::timeoutLabel),
        edit(C::超时时间编辑框, f1, {152, 112, 88, 32}, EditBorder::sunken3d, true, true),
        label(C::轮询间隔标签, f1, {64, 160, 88, 32}, L::pollIntervalLabel),
        edit(C::轮询间隔编辑框, f1, {152, 160, 88, 32}, EditBorder::sunken3d, true, true),
        button(C::读取按钮, f1, {96, 208, 64, 32}, L::captionRead),
        button(C::设置按钮, f1, {176, 208, 64, 32}, L::captionWrite),
        lineEndCheck,
        withFont(button(C::发送按钮, f7, {448, 40, 64, 32}, L::captionSend), 15),
        label(C::发送数据标签, f7, {16, 16, 72, 30}, L::sendDataLabel),
        edit(C::发送数据文本框, f7, {96, 16, 248, 30}, EditBorder::thin, false, false),
        label(C::接收数据标签, f7, {16, 50, 72, 30}, L::receiveDataLabel),
        edit(C::接收数据文本框, f7, {96, 50, 336, 30}, EditBorder::thin, false, false),
    }};
}

}  // namespace

const WindowLayout& mainWindowLayout() {
    // The outer height of 436 takes in 外形框1, which ends at 120 + 264 = 384, while 外形框7 starts only
    // at 440.
    static const WindowLayout layout{literal::windowCaption, literal::fontFace, 590, 436, 160, 1};
    return layout;
}

std::span<const ControlLayout> mainWindowControls() {
    // In the order of controls.def, so that layoutOf can index it.
    static const std::array<ControlLayout, controlCount> controls = buildControls();
    return controls;
}

const ControlLayout& layoutOf(Control control) { return mainWindowControls()[indexOf(control)]; }

}  // namespace dm
