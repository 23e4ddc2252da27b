#pragma once

#include <QString>
#include <ostream>

namespace dm::qt {

// The window is Chinese only: without a font that has the Chinese glyphs
// every label is a row of boxes, and nothing on the screen says why. These
// ask fontconfig, through Qt, before the window exists; they need the
// application object.

// The characters of the window's texts (its caption and every control's
// text) that no installed face draws; empty when they all show.
[[nodiscard]] QString charactersWithoutGlyph();

// One line on `errors` when some are missing, naming the Debian packages
// that bring such a font, and the same as a desktop notification in English;
// nothing otherwise.
void reportMissingChineseFont(std::ostream& errors);

}  // namespace dm::qt
