#pragma once

#include "VarnelCore/SequenceMapping.hpp"

#include <QLocale>
#include <QObject>
#include <QString>

#include <optional>

// The length of one wait step, in tenths of a second from 1 to 600, and the "Seconds" text that shows and edits it
// in the user's locale. An entry outside 0.1 to 60 seconds, or one that is not a number, is ignored.
class WaitEditorState : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 minimumTenths = 1;
    static constexpr qint64 maximumTenths = 600;
    // What the mapping composer starts a new wait with.
    static constexpr qint64 startingTenths = 5;

    // `step` is the wait being changed, or none for a new one.
    explicit WaitEditorState(std::optional<SequenceStep> step, qint64 tenths = startingTenths,
                             QObject* parent = nullptr);

    qint64 tenths() const { return m_tenths; }

    // Tenths as seconds with exactly one fractional digit: 5 shows "0.5", 600 "60.0" (a comma where the locale
    // writes one).
    static QString format(qint64 tenths, const QLocale& locale = QLocale());
    // The tenths an entry stands for: a finite number from 0.1 to 60, times ten, halves away from zero.
    static std::optional<qint64> parse(const QString& text, const QLocale& locale = QLocale());

    QString text(const QLocale& locale = QLocale()) const { return format(m_tenths, locale); }
    // Takes a committed entry when it reads; otherwise the length stays as it was.
    void commit(const QString& text, const QLocale& locale = QLocale());
    // One stepper click: +1 or -1 tenth, never leaving 1 to 600.
    void step(int delta);
    bool canStep(int delta) const;

    // The finished step: the changed wait's id, or a new one.
    SequenceStep finished() const;

signals:
    void changed();

private:
    void setTenths(qint64 tenths);

    QUuid m_id;
    qint64 m_tenths;
};
