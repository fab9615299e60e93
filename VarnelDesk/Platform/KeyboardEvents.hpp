#pragma once

// Synthetic keyboard events posted to another application.
class KeyboardEvents {
public:
    virtual ~KeyboardEvents() = default;

    // Whether this application may post keyboard events (checked without asking the user). Any thread.
    virtual bool mayPostEvents() = 0;
};
