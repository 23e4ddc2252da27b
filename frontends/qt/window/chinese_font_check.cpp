#include "chinese_font_check.hpp"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

#include "gbk_qstring.hpp"
#include "support/gbk.hpp"
#include "window/layout_table.hpp"

namespace dm::qt {
namespace {

// Every character beyond ASCII of the window's texts, once each. ASCII is
// the Latin face's, whichever face draws the rest.
QString windowCharacters() {
    QString texts = fromGbk(mainWindowLayout().caption);
    for (const ControlLayout& control : mainWindowControls()) {
        texts += fromGbk(control.text);
    }
    QString characters;
    for (const QChar character : texts) {
        if (character.unicode() >= 0x80 && !characters.contains(character)) {
            characters += character;
        }
    }
    return characters;
}

}  // namespace

QString charactersWithoutGlyph() {
    // Qt draws each character in the first face that has it, trying the
    // faces of the characters' script where the window's own has none. So a
    // character shows when some face that fontconfig says writes Chinese,
    // Japanese or Korean has a glyph for it. (QRawFont would not tell: where
    // no face writes the script, Qt hands out a face of boxes that claims
    // every character.)
    QStringList faces;
    for (const auto system : {QFontDatabase::SimplifiedChinese, QFontDatabase::TraditionalChinese,
                              QFontDatabase::Japanese, QFontDatabase::Korean}) {
        faces += QFontDatabase::families(system);
    }
    faces.removeDuplicates();
    QString missing = windowCharacters();
    for (const QString& face : faces) {
        if (missing.isEmpty()) {
            break;
        }
        const QFontMetrics metrics{QFont(face)};
        missing.removeIf([&metrics](QChar character) { return metrics.inFont(character); });
    }
    return missing;
}

void reportMissingChineseFont(std::ostream& errors) {
    const QString missing = charactersWithoutGlyph();
    if (missing.isEmpty()) {
        return;
    }
    errors << "dualmaster: the installed fonts lack " << missing.size() << " of the "
           << windowCharacters().size()
           << " Chinese characters of the window, which show as boxes; install the package "
              "fonts-noto-cjk (or fonts-wqy-microhei or fonts-wqy-zenhei)\n";
}

}  // namespace dm::qt
