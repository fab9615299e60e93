#include "VarnelCore/JsonForm.hpp"
#include "VarnelCore/VarnelSettings.hpp"

#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

// Feeds arbitrary bytes to the settings reader. A document that reads must write what the Qt JSON writer writes,
// read back from its own output and pass through the validators with nothing but InvalidSettings. Any other
// exception, a crash or a sanitizer report is a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto json = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    VarnelSettings settings;
    try {
        settings = VarnelSettings::fromJson(json);
    } catch (const DecodingError&) {
        return 0;
    }
    const QByteArray written = settings.toJson();
    if (written != QJsonDocument(settings.toJsonObject()).toJson(QJsonDocument::Compact))
        std::abort();
    try {
        VarnelSettings::fromJson(written);
    } catch (const DecodingError&) {
        std::abort();
    }
    try {
        QSet<QString> reserved = settings.validatedMappings().addresses();
        reserved.unite(settings.validatedLocalActions(reserved).addresses());
        reserved.unite(settings.validatedVisualActions(reserved).addresses());
        settings.validatedSequences(reserved);
    } catch (const InvalidSettings&) {
    }
    return 0;
}
