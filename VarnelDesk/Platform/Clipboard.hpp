#pragma once

#include <QString>

// The desktop session's clipboard. Main thread.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    // Replaces the clipboard's contents with `text`; true when the clipboard took it.
    virtual bool copyText(const QString& text) = 0;
};
