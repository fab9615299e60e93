#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

// The application's windows, at most one per identifier ("varnel", "about", "changelog"). Opening an identifier
// whose window exists brings that window forward; otherwise its factory makes a new one, which is shown centred and
// deleted when closed. Main thread.
class WindowRegistry final : public QObject {
    Q_OBJECT

public:
    using Factory = std::function<QWidget*()>;
    // Room for the window manager's title bar and borders, which a window does not know before it is shown.
    static constexpr int decorationAllowance = 48;

    explicit WindowRegistry(QObject* parent = nullptr);
    ~WindowRegistry() override;

    void add(const QString& identifier, Factory factory);
    // The window, brought forward or newly made; null for an unknown identifier.
    QWidget* open(const QString& identifier);
    // The open window, or null.
    QWidget* window(const QString& identifier) const;
    // Shows the window in front, de-minimised and focused.
    static void bringForward(QWidget* window);

signals:
    void windowCreated(const QString& identifier, QWidget* window);

private:
    QHash<QString, Factory> m_factories;
    QHash<QString, QPointer<QWidget>> m_windows;
};
