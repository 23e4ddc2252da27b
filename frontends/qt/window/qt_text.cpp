#include "qt_text.hpp"

#include "support/gbk.hpp"

namespace dm::qt {

QString fromGbk(TextView gbk) { return QString::fromStdU16String(gbkToUtf16(gbk)); }

Text toGbk(const QString& text) { return utf16ToGbk(text.toStdU16String()); }

}  // namespace dm::qt
