#include "VarnelCore/OSC.hpp"

#include <cstdint>
#include <cstdlib>

// Feeds arbitrary datagrams to the decoder. Any result must hold the decoder's promises; any error must be one
// of its four cases. A crash, a hang or a sanitizer report is a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QDateTime now = QDateTime::fromSecsSinceEpoch(1773489600, Qt::UTC);
    const auto datagram = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const QList<OSCMessage> messages = OSC::messages(datagram, now);
        if (messages.size() > OSC::messagesPerDatagram)
            std::abort();
        for (const OSCMessage& message : messages) {
            if (!OSC::isAddress(message.address))
                std::abort();
        }
        if (OSC::addresses(datagram, now).size() != messages.size())
            std::abort();
    } catch (const OSCError& error) {
        if (!OSCError::fromRawValue(error.message()) || *OSCError::fromRawValue(error.message()) != error)
            std::abort();
    }
    return 0;
}
