#include "window_fonts.hpp"

#include <QStringList>

#include "qt_text.hpp"

namespace dm::qt {

QFont windowFont(TextView gbkFace, int pixelHeight) {
    const QString face = fromGbk(gbkFace);
    QFont font(face);
    font.setFamilies({face, QStringLiteral("Microsoft YaHei"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(pixelHeight);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

}  // namespace dm::qt
