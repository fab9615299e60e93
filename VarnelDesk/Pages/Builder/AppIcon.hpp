#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

#include <optional>

// An installed application's icon as a square of a given size, aspect-fit. The generic "app" symbol shows until the
// icon has loaded, on the event-loop turn after the view is first shown (or its location changes), so a row or card
// never waits for it; a load still pending when the view goes is dropped. Hidden from accessibility.
class AppIcon final : public QWidget {
    Q_OBJECT

public:
    // `location`: where the application is installed (Applications::applicationLocation), or none for the symbol only.
    explicit AppIcon(std::optional<QString> location, int size, QWidget* parent = nullptr);

    void setLocation(std::optional<QString> location);
    const std::optional<QString>& location() const { return m_location; }
    // True once the application's own icon has replaced the symbol.
    bool hasIcon() const { return !m_icon.isNull(); }

    // The icon for an installed application: the installation's icon theme name or image; a null icon when it names
    // none, for the symbol to stand in (the file's own icon would be a document's). Cached per location. Main thread.
    static QIcon load(const QString& location);

    QSize sizeHint() const override { return {m_size, m_size}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void scheduleLoad();

    std::optional<QString> m_location;
    int m_size;
    QIcon m_icon;
    bool m_loadPending = false;
    quint64 m_generation = 0;
};
