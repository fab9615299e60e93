#pragma once

// The Accessibility interface to other applications' windows and menus.
class Accessibility {
public:
    virtual ~Accessibility() = default;

    // Whether the user has allowed this application to use Accessibility. Any thread.
    virtual bool isProcessTrusted() = 0;
    // Asks the platform to prompt the user for that permission; answers the trust as it is now. Main thread.
    virtual bool requestTrustWithPrompt() = 0;
};
