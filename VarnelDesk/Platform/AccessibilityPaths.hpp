#pragma once

#include <QHash>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class AccessibilityElement;
enum class AccessibilityRole : quint8;

// Paths of elements that a caller found and keeps for next time, such as the menu items a press went through. The
// service whose elements they are holds them, so they never outlive it. A kept path is a guess: the caller checks
// it against the elements as they are now before it acts on it. Any thread.
class AccessibilityPaths {
public:
    using Element = std::shared_ptr<const AccessibilityElement>;

    // One element of a path, the element whose children held it and those children as they were then.
    struct Step {
        Element element;
        Element container;
        std::shared_ptr<const std::vector<Element>> siblings;
        std::optional<AccessibilityRole> role; // as read when it was found; none when it was not read then
        std::optional<QString> title;          // for the steps that were found by their title
    };

    struct Path {
        Element root;   // where the path starts, such as a menu bar
        Element window; // the window the root belongs to; none where it is the application's own
        std::vector<Step> steps;
    };

    // Kept paths before they are all forgotten, so that the memory stays small.
    static constexpr qsizetype limit = 256;

    std::optional<Path> find(const QString& key) const {
        std::lock_guard lock(m_mutex);
        const auto found = m_paths.constFind(key);
        return found == m_paths.cend() ? std::nullopt : std::optional(*found);
    }

    void keep(const QString& key, Path path) {
        std::lock_guard lock(m_mutex);
        if (m_paths.size() >= limit && !m_paths.contains(key))
            m_paths.clear();
        m_paths.insert(key, std::move(path));
    }

    void forget(const QString& key) {
        std::lock_guard lock(m_mutex);
        m_paths.remove(key);
    }

private:
    mutable std::mutex m_mutex;
    QHash<QString, Path> m_paths;
};
