#pragma once

#include "Platform/Backend/WindowTracker.hpp"

#include <QByteArray>
#include <QJsonDocument>

// sway's windows through its IPC socket (SWAYSOCK): the tree for what is open and focused, commands to focus a
// window and to move it to and from the scratchpad, which is how sway hides one. Each call opens its own connection,
// so any thread may use it.
class SwayWindows final : public WindowTracker {
public:
    explicit SwayWindows(QByteArray socketPath);

    std::optional<std::vector<DesktopWindow>> windows() override;
    bool activate(const DesktopWindow& window) override;
    bool minimize(const DesktopWindow& window) override;
    bool restore(const DesktopWindow& window) override;
    bool makeFullScreen(const DesktopWindow& window) override;
    std::optional<QString> activationUnavailableReason() override;
    std::optional<std::vector<DesktopWindow>> stack() override;

    // The windows in a get_tree answer: every view with a process, the focused one first; those on the scratchpad
    // are hidden. Pure.
    static std::vector<DesktopWindow> windowsInTree(const QJsonDocument& tree);
    // The same views front to back as sway draws them, those out of sight last. Pure.
    static std::vector<DesktopWindow> stackInTree(const QJsonDocument& tree);
    // Runs the command; whether sway carried out every part of it.
    bool command(const QByteArray& command) const;

private:
    std::optional<QJsonDocument> tree() const;
    // One message and its answer's payload; none when sway cannot be reached.
    std::optional<QByteArray> request(quint32 type, const QByteArray& payload) const;

    QByteArray m_socketPath;
};
