#pragma once

#include <QString>

// The general pasteboard (the clipboard). Main thread.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    // Replaces the pasteboard's contents with `text`; true when the pasteboard took it.
    virtual bool copyText(const QString& text) = 0;
};
