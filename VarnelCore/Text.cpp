#include "VarnelCore/Text.hpp"

#include <QCollator>
#include <QList>
#include <QLocale>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <optional>

namespace Text {

qsizetype utf8Length(const QString& text) {
    return text.toUtf8().size();
}

namespace {
bool isTrimmable(char32_t scalar) {
    // White space (category Z and the ASCII spaces) and line breaks.
    if (scalar == U'\t' || (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 || scalar == 0x2029)
        return true;
    const auto category = QChar::category(scalar);
    return category == QChar::Separator_Space || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

bool isAscii(const QString& text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar unit) { return unit.unicode() < 0x80; });
}
} // namespace

QString trimmed(const QString& text) {
    const auto scalars = QStringView(text).toUcs4();
    qsizetype first = 0;
    qsizetype last = scalars.size();
    while (first < last && isTrimmable(scalars[first]))
        ++first;
    while (last > first && isTrimmable(scalars[last - 1]))
        --last;
    if (first == 0 && last == scalars.size())
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(scalars.constData()) + first, last - first);
}

qsizetype characterCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString prefixCharacters(const QString& text, qsizetype count) {
    if (count <= 0)
        return {};
    // A character is at least one code unit: a text no longer than the count in units is already short enough, and
    // needs no boundary finder (the cost of every log line).
    if (text.size() <= count)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    qsizetype position = 0;
    while (seen < count && (position = finder.toNextBoundary()) > 0)
        ++seen;
    return seen < count ? text : text.left(position);
}

QString prefixUtf8Bytes(const QString& text, qsizetype bytes) {
    if (utf8Length(text) <= bytes)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype fitting = 0;
    for (qsizetype position = finder.toNextBoundary(); position > 0; position = finder.toNextBoundary()) {
        if (utf8Length(text.left(position)) > bytes)
            break;
        fitting = position;
    }
    return text.left(fitting);
}

QString canonical(const QString& text) {
    // ASCII is its own canonical form; the common address is ASCII, and every cue looks its address up this way.
    if (isAscii(text))
        return text;
    return text.normalized(QString::NormalizationForm_C);
}

bool canonicallyEqual(const QString& a, const QString& b) {
    return a == b || canonical(a) == canonical(b);
}
QStringList searchTokens(const QString& query) {
    QStringList tokens;
    const auto scalars = QStringView(query).toUcs4();
    qsizetype start = -1;
    auto close = [&](qsizetype end) {
        if (start >= 0)
            tokens.append(
                QString::fromUcs4(reinterpret_cast<const char32_t*>(scalars.constData()) + start, end - start));
        start = -1;
    };
    for (qsizetype i = 0; i < scalars.size(); ++i) {
        if (QChar::isSpace(scalars[i]))
            close(i);
        else if (start < 0)
            start = i;
    }
    close(scalars.size());
    return tokens;
}

bool containsEveryToken(const QString& text, const QStringList& foldedTokens) {
    if (foldedTokens.isEmpty())
        return true;
    const QString searched = searchForm(text);
    for (const auto& token : foldedTokens) {
        if (!searched.contains(token))
            return false;
    }
    return true;
}

bool isValidUtf8(const char* data, qsizetype size) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    qsizetype i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        qsizetype length;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0; // overlong
            else if (lead == 0xED)
                high = 0x9F; // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90; // overlong
            else if (lead == 0xF4)
                high = 0x8F; // beyond U+10FFFF
        } else {
            return false;
        }
        if (size - i < length)
            return false;
        if (bytes[i + 1] < low || bytes[i + 1] > high)
            return false;
        for (qsizetype k = 2; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

namespace {
QString withoutDiacriticsOfRun(const QString& text) {
    const auto decomposed = text.normalized(QString::NormalizationForm_D).toUcs4();
    QList<char32_t> kept;
    kept.reserve(decomposed.size());
    for (const char32_t scalar : decomposed) {
        if (QChar::category(scalar) != QChar::Mark_NonSpacing)
            kept.append(scalar);
    }
    // Recomposed, so letters without a plain base (such as Hangul) stay whole.
    return QString::fromUcs4(kept.constData(), kept.size()).normalized(QString::NormalizationForm_C);
}

QString asciiLowered(QStringView text) {
    QString lowered(text.size(), Qt::Uninitialized);
    QChar* out = lowered.data();
    for (const QChar unit : text) {
        const char16_t code = unit.unicode();
        *out++ = QChar(code >= u'A' && code <= u'Z' ? char16_t(code + (u'a' - u'A')) : code);
    }
    return lowered;
}

// The text with each run of ASCII and each run of other characters passed through its own function. ASCII carries
// no diacritics, and what composes with an ASCII letter is a mark that is dropped anyway; case folds character by
// character. So a 16 KB script with a few accented words is decomposed only where the accents are.
template <class Ascii, class Other> QString byRuns(const QString& text, Ascii ascii, Other other) {
    QString result;
    result.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype start = 0; start < size;) {
        const bool isAsciiRun = text[start].unicode() < 0x80;
        qsizetype end = start + 1;
        while (end < size && (text[end].unicode() < 0x80) == isAsciiRun)
            ++end;
        if (isAsciiRun)
            result += ascii(QStringView(text).sliced(start, end - start));
        else
            result += other(text.sliced(start, end - start));
        start = end;
    }
    return result;
}
} // namespace

QString withoutDiacritics(const QString& text) {
    if (isAscii(text))
        return text;
    return byRuns(
        text, [](QStringView run) { return run; }, withoutDiacriticsOfRun);
}

QString searchForm(const QString& text) {
    if (isAscii(text))
        return asciiLowered(text);
    return byRuns(text, asciiLowered, [](const QString& run) { return withoutDiacriticsOfRun(run).toCaseFolded(); });
}

bool localizedContains(const QString& text, const QString& part) {
    return searchForm(text).contains(searchForm(part));
}

bool containsEveryWord(const QString& text, const QString& query) {
    // Every Unicode white space separates words, a pasted no-break space included.
    static const QRegularExpression separators(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    const QString searched = searchForm(text);
    const auto words = query.split(separators, Qt::SkipEmptyParts);
    for (const auto& word : words) {
        if (!searched.contains(searchForm(word)))
            return false;
    }
    return true;
}

int localizedCompare(const QString& a, const QString& b) {
    // The C locale compares code points only; a file browser still sorts digits by value there.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    thread_local std::optional<QCollator> collator;
    if (!collator || collator->locale() != locale) {
        collator.emplace(locale);
        collator->setNumericMode(true);
        collator->setCaseSensitivity(Qt::CaseInsensitive);
    }
    return collator->compare(a, b);
}

QString capitalized(const QString& text) {
    QString result;
    result.reserve(text.size());
    bool wordStart = true;
    for (const QChar c : text) {
        if (c.isLetterOrNumber() || c.isMark()) {
            result += wordStart ? c.toUpper() : c.toLower();
            wordStart = false;
        } else {
            result += c;
            wordStart = true;
        }
    }
    return result;
}

} // namespace Text
