#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

class QDBusPendingCallWatcher;
class QDBusVariant;

// The desktop's light or dark choice, as the settings portal tells it (org.freedesktop.appearance color-scheme): read
// once without blocking, then followed as the user changes it. GNOME, KDE Plasma and the portals sway runs with all
// answer; where nothing answers, the choice stays unknown. Main thread.
class DesktopAppearance final : public QObject {
    Q_OBJECT

public:
    enum class ColorScheme { noPreference, dark, light };

    // Reads from the portal on `bus`; a disconnected bus leaves the scheme unknown.
    explicit DesktopAppearance(const QDBusConnection& bus, QObject* parent = nullptr);

    ColorScheme colorScheme() const { return m_scheme; }
    // True once the portal has answered, with a preference or without one.
    bool hasAnswered() const { return m_answered; }

    // The portal's value (0 no preference, 1 dark, 2 light); anything else is no preference.
    static ColorScheme fromPortalValue(uint value);

signals:
    void colorSchemeChanged(DesktopAppearance::ColorScheme scheme);

private slots:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void read(const QString& method);
    void readAnswered(QDBusPendingCallWatcher* call, const QString& method);
    void setScheme(ColorScheme scheme);

    QDBusConnection m_bus;
    ColorScheme m_scheme = ColorScheme::noPreference;
    bool m_answered = false;
};
