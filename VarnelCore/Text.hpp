#pragma once

#include <QString>
#include <QStringList>

// Text rules shared by the whole core: limits count UTF-8 bytes, a "character" is a grapheme cluster,
// and user texts compare as a reader would (canonical equivalence), not by code units.
namespace Text {

// Number of bytes of the UTF-8 form.
qsizetype utf8Length(const QString& text);

// The text without white space and line breaks at both ends.
QString trimmed(const QString& text);

// Number of grapheme clusters (user-perceived characters).
qsizetype characterCount(const QString& text);

// The first `count` whole characters of the text (all of it when shorter).
QString prefixCharacters(const QString& text, qsizetype count);

// The longest prefix of whole characters whose UTF-8 form is at most `bytes` long.
QString prefixUtf8Bytes(const QString& text, qsizetype bytes);

// The canonical (NFC) form used wherever texts are compared, hashed or used as table keys.
QString canonical(const QString& text);

// True when both texts are canonically equivalent.
bool canonicallyEqual(const QString& a, const QString& b);

// The text as a search compares it: decomposed, without combining marks, case-folded.
QString searchForm(const QString& text);
// The text with its diacritics removed (decomposed, combining marks dropped), letter case kept.
QString withoutDiacritics(const QString& text);
// True when `text` contains `part`, ignoring case and diacritics (a file browser's search).
bool localizedContains(const QString& text, const QString& part);
// True when every white-space separated word of `query` is contained in `text` as localizedContains says; an
// empty query matches.
bool containsEveryWord(const QString& text, const QString& query);
// The order a file browser lists names in: ignoring case, digit runs compared by value. Negative, 0 or positive.
int localizedCompare(const QString& a, const QString& b);
// The platform's capitalisation: the first letter of each word upper case, the other letters lower case.
QString capitalized(const QString& text);
// The query's words: split at any Unicode white space, empty pieces dropped.
QStringList searchTokens(const QString& query);
// containsEveryWord for words already split and put in search form (searchForm of each of searchTokens), so that
// a list filters many texts by one query without folding it again for each.
bool containsEveryToken(const QString& text, const QStringList& foldedTokens);

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or truncated sequences).
bool isValidUtf8(const char* data, qsizetype size);

} // namespace Text
