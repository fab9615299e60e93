/*
 * Keeps the last accepted text in memory for a test to read back; while refusing, copyText()
 * returns false and the earlier text stays.
 */
#pragma once

#include "Platform/Clipboard.hpp"

#include <optional>

// A clipboard in memory that can refuse.
class FakeClipboard final : public Clipboard {
public:
    void setRefuses(bool refuses) { m_refuses = refuses; }
    std::optional<QString> text() const { return m_text; }

    bool copyText(const QString& text) override {
        if (m_refuses)
            return false;
        m_text = text;
        return true;
    }

private:
    bool m_refuses = false;
    std::optional<QString> m_text;
};
