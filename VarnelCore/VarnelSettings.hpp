#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

#include "VarnelCore/ApplicationWorkspace.hpp"
#include "VarnelCore/LocalAction.hpp"
#include "VarnelCore/Mappings.hpp"
#include "VarnelCore/SequenceMapping.hpp"
#include "VarnelCore/Validation.hpp"
#include "VarnelCore/VisualAction.hpp"

// The whole persisted configuration. The switches are stored as optionals so that a document that never mentions
// one keeps following its default; everything outside reads them through the accessors, which apply the defaults.
struct VarnelSettings {
    // The most entries each of the four lists may hold.
    static constexpr qsizetype mappingLimit = 128;

    qint64 port = 9000;
    QList<Mapping> mappings = Mapping::examples();

    bool returnToZEDIAfterPresentation() const { return m_returnToZEDI.value_or(true); }
    void setReturnToZEDIAfterPresentation(bool on) { m_returnToZEDI = on; }
    bool restoreZEDIExternalOutput() const { return m_restoreExternalOutput.value_or(false); }
    void setRestoreZEDIExternalOutput(bool on) { m_restoreExternalOutput = on; }
    bool startReceiverOnLaunch() const { return m_autoStartReceiver.value_or(false); }
    void setStartReceiverOnLaunch(bool on) { m_autoStartReceiver = on; }
    bool maskZEDIDisplayTransition() const { return m_maskZEDITransition.value_or(true); }
    void setMaskZEDIDisplayTransition(bool on) { m_maskZEDITransition = on; }
    bool needsAccessibilityForZEDIOutput() const {
        return returnToZEDIAfterPresentation() && restoreZEDIExternalOutput();
    }

    QList<LocalAction> localActions() const { return m_savedLocalActions.value_or(QList<LocalAction>()); }
    void setLocalActions(QList<LocalAction> actions) { m_savedLocalActions = std::move(actions); }
    QList<VisualAction> visualActions() const { return m_savedVisualActions.value_or(QList<VisualAction>()); }
    void setVisualActions(QList<VisualAction> actions) { m_savedVisualActions = std::move(actions); }
    QList<SequenceMapping> sequences() const { return m_savedSequences.value_or(QList<SequenceMapping>()); }
    void setSequences(QList<SequenceMapping> sequences) { m_savedSequences = std::move(sequences); }
    ApplicationWorkspace workspace() const { return m_applicationWorkspace.value_or(ApplicationWorkspace()); }
    void setWorkspace(ApplicationWorkspace workspace) { m_applicationWorkspace = std::move(workspace); }

    // Compact JSON with sorted keys; absent optionals are left out.
    QByteArray toJson() const;
    // The same document as a Qt JSON tree, built from each record's own form; toJson() writes exactly its bytes.
    QJsonObject toJsonObject() const;
    // Throws DecodingError (a std::exception) with the decoding error's text; nothing of a partial read is kept.
    // Does not validate. Local actions read back are always unapproved.
    static VarnelSettings fromJson(const QByteArray& json);
    static VarnelSettings fromJsonObject(const QJsonObject& object);

    // The four address tables. Each throws InvalidSettings with the sentence of the first rule that fails.
    // Callers validate in this order, reserving the addresses of the tables before, so that one namespace spans all.
    AddressTable<Mapping> validatedMappings() const;
    AddressTable<LocalAction> validatedLocalActions(const QSet<QString>& reserving) const;
    AddressTable<VisualAction> validatedVisualActions(const QSet<QString>& reserving) const;
    AddressTable<SequenceMapping> validatedSequences(const QSet<QString>& reserving) const;

    bool operator==(const VarnelSettings&) const = default;

private:
    class DocumentWriter;

    std::optional<bool> m_returnToZEDI;
    std::optional<bool> m_restoreExternalOutput;
    std::optional<qint64> m_experimentalSettleDelay; // kept only so a value stored by an earlier version survives
    std::optional<bool> m_autoStartReceiver;
    std::optional<bool> m_maskZEDITransition;
    std::optional<QList<LocalAction>> m_savedLocalActions;
    std::optional<QList<VisualAction>> m_savedVisualActions;
    std::optional<ApplicationWorkspace> m_applicationWorkspace;
    std::optional<QList<SequenceMapping>> m_savedSequences;
};
