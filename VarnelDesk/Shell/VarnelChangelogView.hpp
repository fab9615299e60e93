#pragma once

#include <QDialog>

class QScrollArea;
class QVBoxLayout;

// The What's New window: its title, the shipped changelog read again each time the window is shown, as plain lines
// (bullets hang after their mark), and a Close button; Escape closes it too. The lines scroll only when they do not
// fit.
class VarnelChangelogView final : public QDialog {
    Q_OBJECT

public:
    explicit VarnelChangelogView(QWidget* parent = nullptr);

    const QString& content() const { return m_content; }
    // Shows `content` by the changelog's line rules.
    void setContent(const QString& content);

signals:
    // The read started by the last show has been shown.
    void loaded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void load();

    QString m_content;
    QWidget* m_lines;
    QVBoxLayout* m_linesLayout;
};
