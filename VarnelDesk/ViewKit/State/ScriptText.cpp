#include "ViewKit/State/ScriptText.hpp"

#include <QChar>

namespace ScriptText {

namespace {

struct Named {
    char32_t character;
    const char* name;
};

constexpr Named names[] = {
    {0x09, "TAB"},   {0x0B, "VT"},    {0x0C, "FF"},     {0x0D, "CR"},     {0x1B, "ESC"},    {0x7F, "DEL"},
    {0x85, "NEL"},   {0xA0, "NBSP"},  {0xAD, "SHY"},    {0x200B, "ZWSP"}, {0x200C, "ZWNJ"}, {0x200D, "ZWJ"},
    {0x200E, "LRM"}, {0x200F, "RLM"}, {0x2028, "LSEP"}, {0x2029, "PSEP"}, {0x202A, "LRE"},  {0x202B, "RLE"},
    {0x202C, "PDF"}, {0x202D, "LRO"}, {0x202E, "RLO"},  {0x2060, "WJ"},   {0x2066, "LRI"},  {0x2067, "RLI"},
    {0x2068, "FSI"}, {0x2069, "PDI"}, {0x061C, "ALM"},  {0xFEFF, "BOM"},
};

// Marks that draw nothing although their category is a letter or a combining mark: the Hangul fillers, the
// combining grapheme joiner, the variation selectors and the Khmer inherent vowels.
bool isInvisibleMark(char32_t c) {
    return c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0 || c == 0x034F || c == 0x17B4 || c == 0x17B5 ||
           (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) || (c >= 0x180B && c <= 0x180F);
}

} // namespace

std::optional<QString> markerName(char32_t character) {
    if (character == U'\n' || character == U' ')
        return std::nullopt;
    for (const Named& named : names) {
        if (named.character == character)
            return QString::fromLatin1(named.name);
    }
    switch (QChar::category(character)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        break;
    default:
        if (!isInvisibleMark(character))
            return std::nullopt;
    }
    return QStringLiteral("U+%1").arg(static_cast<uint>(character), 4, 16, QLatin1Char('0')).toUpper();
}

QList<Line> lines(const QString& source) {
    QList<Line> result{Line{}};
    QString plain;
    const auto flush = [&] {
        if (!plain.isEmpty())
            result.back().append(Piece{plain, {}});
        plain.clear();
    };
    for (qsizetype i = 0; i < source.size();) {
        // A lone surrogate is its own unit; a pair is one character.
        const bool pair = source.at(i).isHighSurrogate() && i + 1 < source.size() && source.at(i + 1).isLowSurrogate();
        const qsizetype length = pair ? 2 : 1;
        const char32_t character =
            pair ? QChar::surrogateToUcs4(source.at(i), source.at(i + 1)) : char32_t(source.at(i).unicode());
        const QString unit = source.mid(i, length);
        i += length;
        if (character == U'\n') {
            flush();
            result.append(Line{});
        } else if (const auto name = markerName(character)) {
            flush();
            result.back().append(Piece{*name, unit});
        } else {
            plain += unit;
        }
    }
    flush();
    return result;
}

bool hasMarkers(const QString& source) {
    for (const Line& line : lines(source)) {
        for (const Piece& piece : line) {
            if (piece.isMarker())
                return true;
        }
    }
    return false;
}

} // namespace ScriptText
